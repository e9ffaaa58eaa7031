#!/usr/bin/python3
"""A real SMTP server for the e-mail tests, on loopback.

Usage: smtp_server.py OUTDIR [LOGIN PASSWORD]
Prints its port on the first line once it accepts connections, then stores
every message it receives as OUTDIR/N.eml (the bytes as sent, after the
dot-unstuffing of DATA) and OUTDIR/N.env (authenticated login, sender and
recipients, one per line). With LOGIN and PASSWORD, AUTH PLAIN is offered
and only that pair is accepted; the session need not be authenticated.
Ends when its standard input closes.
"""
import os
import socket
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

outdir = sys.argv[1]
login = sys.argv[2].encode() if len(sys.argv) > 3 else None
password = sys.argv[3].encode() if len(sys.argv) > 3 else None
count = 0


class Store:
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        base = os.path.join(outdir, str(count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        who = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else ""
        with open(base + ".env", "w") as f:
            f.write("\n".join([who, envelope.mail_from] + list(envelope.rcpt_tos)) + "\n")
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == login and auth_data.password == password
    # handled=False: the server answers the failure itself (535).
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


sock = socket.socket()
sock.bind(("127.0.0.1", 0))
port = sock.getsockname()[1]
sock.close()
options = {"auth_require_tls": False, "auth_required": False}
if login is not None:
    options["authenticator"] = authenticate
controller = Controller(Store(), hostname="127.0.0.1", port=port, **options)
controller.start()
print(port, flush=True)
sys.stdin.read()
controller.stop()
