#!/usr/bin/env python3
"""A scripted HTTP peer that asks for NTLM (version 1) or Basic credentials,
as a server (401) and/or as a proxy (407), and checks what the client sends
with its own computation (pure-Python MD4 and DES: the machine's hashlib may
lack MD4).

    ntlmpeer.py --port P --user U --password W
                [--server-auth NTLM,Basic] [--proxy-auth NTLM]
                [--challenge HEX16] [--type2-hex HEX] [--log FILE] [--location URL]
    ntlmpeer.py --selfcheck

--server-auth / --proxy-auth list the schemes offered, in header order; an
empty list (the default for the proxy) asks for nothing. A proxy stage is
passed first, then the server stage; a request that passes both gets
"200 OK" with the body "welcome <user>" and the connection is closed (or,
with --location URL, "302 Found" to URL).

NTLM is bound to one connection, as a real server binds it: the negotiate
message (type 1) gets a 401/407 carrying the challenge (type 2); the
authenticate message (type 3) must follow on the same connection. Every
401/407 keeps the connection open ("Connection: keep-alive"). Basic is checked
on every request. Passwords and user names on the command line are UTF-8;
the client's narrow text is taken as code page 936 (GBK).

--type2-hex sends those exact bytes as the challenge message (for hostile
challenges). --challenge fixes the 8 challenge bytes (random otherwise).

The log (one line per event: connection number, stage, event, details) shows
what happened, e.g. "1 server ntlm-negotiate flags=00008207" then
"1 server ntlm-ok user=u host=H domain="; a request with a Content-Length
adds "1 body N".

The crypto is checked against published vectors at every start; a failure
stops the peer before it listens.
"""
import argparse, base64, os, socketserver, struct, sys, threading

# ---------------------------------------------------------------------------
# MD4 (RFC 1320)

def _rotl(x, s):
    x &= 0xFFFFFFFF
    return ((x << s) | (x >> (32 - s))) & 0xFFFFFFFF

def md4(data):
    data = bytes(data)
    bit_len = (8 * len(data)) & 0xFFFFFFFFFFFFFFFF
    data += b"\x80" + b"\x00" * ((55 - len(data)) % 64) + struct.pack("<Q", bit_len)
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476]
    F = lambda x, y, z: (x & y) | (~x & z)
    G = lambda x, y, z: (x & y) | (x & z) | (y & z)
    H = lambda x, y, z: x ^ y ^ z
    rounds = [
        (F, 0, list(range(16)), (3, 7, 11, 19)),
        (G, 0x5A827999, [0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15], (3, 5, 9, 13)),
        (H, 0x6ED9EBA1, [0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15], (3, 9, 11, 15)),
    ]
    for off in range(0, len(data), 64):
        X = struct.unpack("<16I", data[off:off + 64])
        v = list(h)  # v[0..3] = a, b, c, d
        for fn, const, order, shifts in rounds:
            for i, k in enumerate(order):
                # step i updates a, d, c, b in turn: target index (4 - i) % 4
                t = (4 - i) % 4
                a, b, c, d = v[t], v[(t + 1) % 4], v[(t + 2) % 4], v[(t + 3) % 4]
                v[t] = _rotl(a + fn(b, c, d) + X[k] + const, shifts[i % 4])
        h = [(x + y) & 0xFFFFFFFF for x, y in zip(h, v)]
    return struct.pack("<4I", *h)

# ---------------------------------------------------------------------------
# DES (FIPS 46), one block, on lists of bits

_IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
       62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
       57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
       61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]
_FP = [_IP.index(i) + 1 for i in range(1, 65)]  # the inverse of IP
_E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
      16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
_P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
      2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25]
_PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3,
        60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37,
        29, 21, 13, 5, 28, 20, 12, 4]
_PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
        41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]
_SHIFTS = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]
_SBOX = [
    "14 4 13 1 2 15 11 8 3 10 6 12 5 9 0 7 0 15 7 4 14 2 13 1 10 6 12 11 9 5 3 8 "
    "4 1 14 8 13 6 2 11 15 12 9 7 3 10 5 0 15 12 8 2 4 9 1 7 5 11 3 14 10 0 6 13",
    "15 1 8 14 6 11 3 4 9 7 2 13 12 0 5 10 3 13 4 7 15 2 8 14 12 0 1 10 6 9 11 5 "
    "0 14 7 11 10 4 13 1 5 8 12 6 9 3 2 15 13 8 10 1 3 15 4 2 11 6 7 12 0 5 14 9",
    "10 0 9 14 6 3 15 5 1 13 12 7 11 4 2 8 13 7 0 9 3 4 6 10 2 8 5 14 12 11 15 1 "
    "13 6 4 9 8 15 3 0 11 1 2 12 5 10 14 7 1 10 13 0 6 9 8 7 4 15 14 3 11 5 2 12",
    "7 13 14 3 0 6 9 10 1 2 8 5 11 12 4 15 13 8 11 5 6 15 0 3 4 7 2 12 1 10 14 9 "
    "10 6 9 0 12 11 7 13 15 1 3 14 5 2 8 4 3 15 0 6 10 1 13 8 9 4 5 11 12 7 2 14",
    "2 12 4 1 7 10 11 6 8 5 3 15 13 0 14 9 14 11 2 12 4 7 13 1 5 0 15 10 3 9 8 6 "
    "4 2 1 11 10 13 7 8 15 9 12 5 6 3 0 14 11 8 12 7 1 14 2 13 6 15 0 9 10 4 5 3",
    "12 1 10 15 9 2 6 8 0 13 3 4 14 7 5 11 10 15 4 2 7 12 9 5 6 1 13 14 0 11 3 8 "
    "9 14 15 5 2 8 12 3 7 0 4 10 1 13 11 6 4 3 2 12 9 5 15 10 11 14 1 7 6 0 8 13",
    "4 11 2 14 15 0 8 13 3 12 9 7 5 10 6 1 13 0 11 7 4 9 1 10 14 3 5 12 2 15 8 6 "
    "1 4 11 13 12 3 7 14 10 15 6 8 0 5 9 2 6 11 13 8 1 4 10 7 9 5 0 15 14 2 3 12",
    "13 2 8 4 6 15 11 1 10 9 3 14 5 0 12 7 1 15 13 8 10 3 7 4 12 5 6 11 0 14 9 2 "
    "7 11 4 1 9 12 14 2 0 6 10 13 15 3 5 8 2 1 14 7 4 10 8 13 15 12 9 0 3 5 6 11",
]
_SBOX = [[int(x) for x in s.split()] for s in _SBOX]

def _bits(data):
    return [(byte >> (7 - i)) & 1 for byte in data for i in range(8)]

def _bytes(bits):
    return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))

def _perm(bits, table):
    return [bits[i - 1] for i in table]

def des_encrypt(key8, block):
    cd = _perm(_bits(key8), _PC1)
    c, d = cd[:28], cd[28:]
    subkeys = []
    for s in _SHIFTS:
        c, d = c[s:] + c[:s], d[s:] + d[:s]
        subkeys.append(_perm(c + d, _PC2))
    x = _perm(_bits(block), _IP)
    left, right = x[:32], x[32:]
    for k in subkeys:
        e = [a ^ b for a, b in zip(_perm(right, _E), k)]
        out = []
        for n in range(8):
            six = e[6 * n:6 * n + 6]
            row = six[0] * 2 + six[5]
            col = six[1] * 8 + six[2] * 4 + six[3] * 2 + six[4]
            val = _SBOX[n][row * 16 + col]
            out += [(val >> (3 - i)) & 1 for i in range(4)]
        left, right = right, [a ^ b for a, b in zip(left, _perm(out, _P))]
    return _bytes(_perm(right + left, _FP))

def des_key7(key7):
    """7 key bytes spread over 8, 7 bits each in the high bits."""
    bits = _bits(key7)
    return _bytes([b for i in range(8) for b in bits[7 * i:7 * i + 7] + [0]])

# ---------------------------------------------------------------------------
# NTLM version 1

def _three_des(hash16, challenge):
    keys = hash16 + b"\x00" * 5
    return b"".join(des_encrypt(des_key7(keys[i:i + 7]), challenge) for i in (0, 7, 14))

def lm_response(password, challenge):
    pw = password.upper().encode("gbk")[:14].ljust(14, b"\x00")
    lm_hash = b"".join(des_encrypt(des_key7(pw[i:i + 7]), b"KGS!@#$%") for i in (0, 7))
    return _three_des(lm_hash, challenge)

def nt_response(password, challenge):
    return _three_des(md4(password.encode("utf-16-le")), challenge)

SIGNATURE = b"NTLMSSP\x00"

def make_type2(challenge, target="KESTR", computer="PEER"):
    def utf16(s):
        return s.encode("utf-16-le")
    info = b""
    for kind, value in ((2, utf16(target)), (1, utf16(computer))):
        info += struct.pack("<HH", kind, len(value)) + value
    info += struct.pack("<HH", 0, 0)
    name = utf16(target)
    flags = 0x00810205  # Unicode, request target, NTLM, target type domain, target info
    head = SIGNATURE + struct.pack("<I", 2)
    head += struct.pack("<HHI", len(name), len(name), 48)
    head += struct.pack("<I", flags) + challenge + b"\x00" * 8
    head += struct.pack("<HHI", len(info), len(info), 48 + len(name))
    return head + name + info

def parse_type1(msg):
    if len(msg) < 16 or msg[:8] != SIGNATURE or struct.unpack_from("<I", msg, 8)[0] != 1:
        raise ValueError("not a negotiate message")
    flags = struct.unpack_from("<I", msg, 12)[0]
    if not flags & 0x200:
        raise ValueError("negotiate message without the NTLM flag: %08x" % flags)
    return flags

def parse_type3(msg):
    if len(msg) < 64 or msg[:8] != SIGNATURE or struct.unpack_from("<I", msg, 8)[0] != 3:
        raise ValueError("not an authenticate message")
    fields = {}
    for name, at in (("lm", 12), ("nt", 20), ("domain", 28), ("user", 36), ("host", 44)):
        length, maxlen, offset = struct.unpack_from("<HHI", msg, at)
        if maxlen != length or offset + length > len(msg):
            raise ValueError("bad %s buffer: %d %d %d" % (name, length, maxlen, offset))
        fields[name] = msg[offset:offset + length]
    fields["flags"] = struct.unpack_from("<I", msg, 60)[0]
    for name in ("domain", "user", "host"):
        fields[name] = fields[name].decode("utf-16-le")
    return fields

# ---------------------------------------------------------------------------
# Published vectors, checked at every start

def selfcheck():
    h = lambda s: bytes.fromhex(s.replace(" ", ""))
    md4_vectors = {  # RFC 1320, appendix A.5
        b"": "31d6cfe0d16ae931b73c59d7e0c089c0",
        b"a": "bde52cb31de33e46245e05fbdbd6fb24",
        b"abc": "a448017aaf21d8525fc10ae87aa6729d",
        b"message digest": "d9130a8164549fe818874806e1c7014b",
        b"abcdefghijklmnopqrstuvwxyz": "d79e1c308aa5bbcdeea8ed63df412da9",
        b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789":
            "043f8582f241db351ce627e153e7f0e4",
        b"1234567890" * 8: "e33b4ddc9c38f2199c3e7b164fcc0536",
    }
    for data, digest in md4_vectors.items():
        assert md4(data).hex() == digest, ("md4", data)
    assert des_encrypt(h("133457799BBCDFF1"), h("0123456789ABCDEF")) == h("85E813540F0AB405"), "des"
    # An all-zero 7-byte key gives the LM hash half of an empty password.
    assert des_encrypt(des_key7(bytes(7)), b"KGS!@#$%") == h("AAD3B435B51404EE"), "des key7"
    # NTLM version 1 example of Microsoft's [MS-NLMP] protocol document
    # (user "User", password "Password", server challenge 0123456789abcdef).
    challenge = h("0123456789abcdef")
    assert md4("Password".encode("utf-16-le")) == h("a4f49c406510bdcab6824ee7c30fd852"), "nt hash"
    assert nt_response("Password", challenge) == h(
        "67c43011f30298a2ad35ece64f16331c44bdbed927841f94"), "nt response"
    assert lm_response("Password", challenge) == h(
        "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13"), "lm response"

# ---------------------------------------------------------------------------
# The HTTP peer

ARGS = None
LOCK = threading.Lock()
CONNECTIONS = [0]

def log(line):
    if ARGS.log:
        with LOCK, open(ARGS.log, "a", encoding="utf-8") as f:
            f.write(line + "\n")

def read_request(rfile):
    """The request line and header fields (names lower-cased), reading any
    Content-Length body; None when the client closed."""
    line = rfile.readline(65537)
    while line in (b"\r\n", b"\n"):
        line = rfile.readline(65537)
    if not line:
        return None
    headers = []
    while True:
        field = rfile.readline(65537)
        if not field or field in (b"\r\n", b"\n"):
            break
        name, _, value = field.decode("latin-1").partition(":")
        headers.append((name.strip().lower(), value.strip()))
    length = next((int(v) for n, v in headers if n == "content-length"), 0)
    if length:
        rfile.read(length)
    return line.decode("latin-1").strip(), headers

class Stage:
    """One party asking for credentials: the proxy (407) or the server (401)."""

    def __init__(self, name, schemes):
        self.name = name
        self.schemes = [s.strip() for s in schemes.split(",") if s.strip()]
        proxy = name == "proxy"
        self.status = b"407 Proxy Authentication Required" if proxy else b"401 Unauthorized"
        self.ask = b"Proxy-Authenticate" if proxy else b"WWW-Authenticate"
        self.answer = "proxy-authorization" if proxy else "authorization"

class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        self.number = None
        self.challenges = {}  # stage name -> challenge bytes sent on this connection
        self.passed = set()   # stages that authenticated this connection by NTLM
        while True:
            request = read_request(self.rfile)
            if request is None:
                return
            line, headers = request
            if self.number is None:
                # Numbered from the first request: probes that only connect
                # (the launcher's readiness check) do not count.
                with LOCK:
                    CONNECTIONS[0] += 1
                    self.number = CONNECTIONS[0]
            log("%d request %s" % (self.number, line))
            length = next((v for n, v in headers if n == "content-length"), None)
            if length is not None:
                log("%d body %s" % (self.number, length))
            for stage in STAGES:
                if not stage.schemes or stage.name in self.passed:
                    continue
                offer = self.check(stage, dict(headers).get(stage.answer, ""))
                if offer is not True:
                    self.refuse(stage, offer)
                    break
            else:
                if ARGS.location:
                    log("%d done 302" % self.number)
                    self.wfile.write(b"HTTP/1.1 302 Found\r\nLocation: %s\r\nContent-Length: 0\r\n"
                                     b"Connection: close\r\n\r\n" % ARGS.location.encode())
                    return
                body = ("welcome %s" % ARGS.user).encode("utf-8")
                # Logged before the reply, so a client that has the reply finds the line.
                log("%d done 200" % self.number)
                self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nContent-Type: text/plain\r\n"
                                 b"Connection: close\r\n\r\n%s" % (len(body), body))
                return

    def event(self, stage, what):
        log("%d %s %s" % (self.number, stage.name, what))

    def check(self, stage, value):
        """True when the stage is passed; else the list of header values to
        offer in the refusal."""
        scheme, _, data = value.partition(" ")
        scheme = scheme.lower()
        offers = [s.encode() for s in stage.schemes]
        offers = [b"Basic realm=\"kestr\"" if o.lower() == b"basic" else o for o in offers]
        if not value:
            self.event(stage, "none")
            return offers
        try:
            raw = base64.b64decode(data.strip(), validate=True)
        except Exception:
            self.event(stage, "bad-base64")
            return offers
        if scheme == "basic" and "Basic" in stage.schemes:
            user, _, password = raw.decode("gbk", "replace").partition(":")
            if user == ARGS.user and password == ARGS.password:
                self.event(stage, "basic-ok user=%s" % user)
                return True
            self.event(stage, "basic-refused user=%s" % user)
            return offers
        if scheme == "ntlm" and "NTLM" in stage.schemes:
            kind = struct.unpack_from("<I", raw, 8)[0] if len(raw) >= 12 else 0
            if kind == 1:
                try:
                    flags = parse_type1(raw)
                except ValueError as e:
                    self.event(stage, "ntlm-bad-negotiate %s" % e)
                    return offers
                if ARGS.type2_hex is not None:
                    type2 = bytes.fromhex(ARGS.type2_hex)
                    challenge = type2[24:32]
                else:
                    challenge = bytes.fromhex(ARGS.challenge) if ARGS.challenge else os.urandom(8)
                    type2 = make_type2(challenge)
                self.challenges[stage.name] = challenge
                self.event(stage, "ntlm-negotiate flags=%08x" % flags)
                return [b"NTLM " + base64.b64encode(type2)]
            if kind == 3:
                challenge = self.challenges.pop(stage.name, None)
                if challenge is None:
                    self.event(stage, "ntlm-refused no challenge on this connection")
                    return offers
                try:
                    f = parse_type3(raw)
                except (ValueError, UnicodeDecodeError) as e:
                    self.event(stage, "ntlm-refused %s" % e)
                    return offers
                who = "user=%s host=%s domain=%s flags=%08x" % (f["user"], f["host"], f["domain"], f["flags"])
                wrong = []
                if f["user"] != ARGS.user:
                    wrong.append("user")
                if f["lm"] != lm_response(ARGS.password, challenge):
                    wrong.append("lm")
                if f["nt"] != nt_response(ARGS.password, challenge):
                    wrong.append("nt")
                if wrong:
                    self.event(stage, "ntlm-refused %s wrong=%s" % (who, ",".join(wrong)))
                    return offers
                self.event(stage, "ntlm-ok " + who)
                self.passed.add(stage.name)
                return True
        self.event(stage, "unexpected %s" % value)
        return offers

    def refuse(self, stage, offers):
        body = b"credentials needed"
        head = b"HTTP/1.1 " + stage.status + b"\r\n"
        for offer in offers:
            head += stage.ask + b": " + offer + b"\r\n"
        head += b"Content-Type: text/plain\r\nContent-Length: %d\r\nConnection: keep-alive\r\n" % len(body)
        if stage.name == "proxy":
            head += b"Proxy-Connection: keep-alive\r\n"
        self.wfile.write(head + b"\r\n" + body)
        self.wfile.flush()

class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

STAGES = []

def main():
    global ARGS, STAGES
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int)
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--server-auth", default="NTLM")
    parser.add_argument("--proxy-auth", default="")
    parser.add_argument("--challenge")
    parser.add_argument("--type2-hex")
    parser.add_argument("--log")
    parser.add_argument("--location")
    parser.add_argument("--selfcheck", action="store_true")
    ARGS = parser.parse_args()
    selfcheck()
    if ARGS.selfcheck:
        print("selfcheck ok")
        return 0
    STAGES = [Stage("proxy", ARGS.proxy_auth), Stage("server", ARGS.server_auth)]
    with Server(("127.0.0.1", ARGS.port), Handler) as server:
        server.serve_forever()

if __name__ == "__main__":
    sys.exit(main())
