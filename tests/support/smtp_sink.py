#!/usr/bin/python3
"""SMTP sink for the tests: aiosmtpd with AUTH LOGIN, VRFY, scripted replies and dropped links.

Run with Debian's /usr/bin/python3 (aiosmtpd is its package). Usage: smtp_sink.py CONFIG.json
Config keys: dir (work folder), host, port, users {login: password}, rcpt {address: reply},
vrfy {address: reply}, data (reply to the end of every message), refuse_ehlo, tls.
A reply is the text pushed as it is ("550 5.1.1 No such user", multi-line with CR LF inside),
or "DROP" (close the connection without a reply) or "STALL" (never answer).
Every received message is stored as N.eml (the data as received, dot-unstuffed) and N.env
(FROM and TO lines); commands.log gets one line per command. The file "ready" appears once the
sink listens. SIGUSR1 drops every open connection (and adds a line to drops.log); SIGTERM stops the sink.
"""
import asyncio
import json
import os
import signal
import ssl
import subprocess
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

config = json.load(open(sys.argv[1], encoding="utf-8"))
workdir = config["dir"]
rcpt_rules = {k.lower(): v for k, v in config.get("rcpt", {}).items()}
vrfy_rules = {k.lower(): v for k, v in config.get("vrfy", {}).items()}
users = config.get("users", {})
live = set()
log_lock = threading.Lock()
counter = [0]


def log(line):
    with log_lock, open(os.path.join(workdir, "commands.log"), "a", encoding="utf-8") as f:
        f.write(line + "\n")


async def scripted(server, rule):
    """Acts out DROP or STALL; returns the reply to push otherwise."""
    if rule == "DROP":
        server.transport.abort()
        return "421 dropped"
    if rule == "STALL":
        await asyncio.sleep(3600)
    return rule


class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        log("EHLO %s%s" % (hostname, " TLS" if server._tls_protocol else ""))
        if config.get("refuse_ehlo"):
            return ["502 5.5.2 Error: command not recognized"]
        session.host_name = hostname
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        log("HELO %s" % hostname)
        session.host_name = hostname
        return "250 %s" % server.hostname

    async def handle_VRFY(self, server, session, envelope, address):
        log("VRFY %s" % address)
        rule = vrfy_rules.get(address.lower())
        if rule is None:
            return "252 Cannot VRFY user, but will accept message and attempt delivery"
        return await scripted(server, rule)

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        log("MAIL %s" % address)
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        log("RCPT %s" % address)
        rule = rcpt_rules.get(address.lower())
        if rule is not None:
            return await scripted(server, rule)
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_RSET(self, server, session, envelope):
        log("RSET")
        return "250 OK"

    async def handle_QUIT(self, server, session, envelope):
        log("QUIT")
        return "221 Bye"

    async def handle_DATA(self, server, session, envelope):
        log("DATA")
        rule = config.get("data")
        if rule:
            return await scripted(server, rule)
        with log_lock:
            counter[0] += 1
            n = counter[0]
        base = os.path.join(workdir, "%06d" % n)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".eml.tmp", base + ".eml")
        with open(base + ".env.tmp", "w", encoding="utf-8") as f:
            f.write("FROM %s\n" % envelope.mail_from)
            for r in envelope.rcpt_tos:
                f.write("TO %s\n" % r)
        os.rename(base + ".env.tmp", base + ".env")
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword)
          and users.get(auth_data.login.decode()) == auth_data.password.decode())
    log("AUTH %s %s %s" % (mechanism, auth_data.login.decode(), "ok" if ok else "refused"))
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


class SinkSMTP(SMTP):
    def connection_made(self, transport):
        super().connection_made(transport)
        live.add(self)

    def connection_lost(self, exc):
        live.discard(self)
        super().connection_lost(exc)


class SinkController(Controller):
    def factory(self):
        return SinkSMTP(self.handler, **self.SMTP_kwargs)


def tls_context():
    cert, key = os.path.join(workdir, "cert.pem"), os.path.join(workdir, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                    "/CN=localhost", "-days", "1", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    return ctx


def main():
    kwargs = dict(hostname=config.get("host", "127.0.0.1"), port=config["port"],
                  authenticator=authenticator, auth_require_tls=False,
                  server_hostname="sink.test")
    if config.get("tls"):
        kwargs["tls_context"] = tls_context()
    controller = SinkController(Handler(), **kwargs)
    controller.start()
    stop = threading.Event()

    def drop_all():
        for s in list(live):
            if s.transport is not None:
                s.transport.abort()
        with open(os.path.join(workdir, "drops.log"), "a") as f:
            f.write("dropped\n")

    signal.signal(signal.SIGUSR1, lambda *_: controller.loop.call_soon_threadsafe(drop_all))
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    with open(os.path.join(workdir, "ready.tmp"), "w") as f:
        f.write(str(config["port"]))
    os.rename(os.path.join(workdir, "ready.tmp"), os.path.join(workdir, "ready"))
    while not stop.wait(0.2):
        pass
    controller.stop(no_assert=True)


if __name__ == "__main__":
    main()
