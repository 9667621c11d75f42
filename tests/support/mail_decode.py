#!/usr/bin/python3
"""Decodes a stored mail message as a mail reader would (Python's email package).

Usage: mail_decode.py MESSAGE OUT. Writes to OUT, as UTF-8, the lines "From: ...",
"To: ...", "Subject: ...", "X-Mailer: ...", "Content-Type: ..." with decoded values, a blank
line, and the decoded body text.
"""
import sys
from email import policy
from email.parser import BytesParser

with open(sys.argv[1], "rb") as f:
    msg = BytesParser(policy=policy.default).parse(f)
out = []
for name in ("From", "To", "Subject", "X-Mailer", "Content-Type", "Date", "Message-ID"):
    if msg[name] is not None:
        out.append("%s: %s" % (name, msg[name]))
out.append("")
body = msg.get_content()
with open(sys.argv[2], "w", encoding="utf-8", newline="") as f:
    f.write("\n".join(out) + "\n" + body)
