#!/usr/bin/python3
"""Sends one stored message COUNT times over one authenticated smtplib connection.

Usage: smtplib_send.py HOST PORT USER PASSWORD FROM TO MESSAGE COUNT
Prints "<messages per second>" for the sends alone (connect and login not counted).
"""
import smtplib
import sys
import time

host, port, user, password, sender, to, path, count = sys.argv[1:9]
with open(path, "rb") as f:
    data = f.read()
count = int(count)
with smtplib.SMTP(host, int(port)) as s:
    s.ehlo("bench.test")
    s.login(user, password)
    start = time.perf_counter()
    for _ in range(count):
        s.sendmail(sender, [to], data)
    elapsed = time.perf_counter() - start
print("%.3f" % (count / elapsed))
