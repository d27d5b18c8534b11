#!/usr/bin/env python3
"""An HTTP server for the speed-limit bench: every path but /stats is an
endless-looking media file (LENGTH bytes) sent as fast as the connection
takes it, up to CAP bytes a second per connection; it counts the body bytes
it hands to the network, in tenths of a second from the first GET.

    rate_server.py PORT_FILE [LENGTH] [CAP]

The chosen port is written to PORT_FILE. GET /stats answers JSON:
{"tenths": [bytes sent in each tenth of a second since the first GET]}.
HEAD is answered with the head alone; "Range: bytes=a-" with a 206.
"""
import json, socket, socketserver, sys, threading, time

LENGTH = int(sys.argv[2]) if len(sys.argv) > 2 else 1 << 40
CAP = float(sys.argv[3]) if len(sys.argv) > 3 else 8 * 1048576
BLOCK = 16384
LOCK = threading.Lock()
FIRST_GET = [None]
TENTHS = []


def count(n):
    with LOCK:
        slot = int((time.monotonic() - FIRST_GET[0]) * 10)
        while len(TENTHS) <= slot:
            TENTHS.append(0)
        TENTHS[slot] += n


def body_block(offset):
    # Printable bytes with a media file's magic at the start.
    data = bytearray(b"%015d\n" % (offset // 16) * (BLOCK // 16))
    if offset == 0:
        data[:4] = b"FLV\x01"
    return bytes(data)


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        self.request.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 65536)
        lines = []
        while True:
            line = self.rfile.readline(65537)
            if not line:
                return
            if line in (b"\r\n", b"\n"):
                break
            lines.append(line.decode("latin-1").strip())
        if not lines:
            return
        method, path = lines[0].split()[:2]
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        if path == "/stats":
            with LOCK:
                text = json.dumps({"tenths": TENTHS}).encode()
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(text) + text)
            return
        start = 0
        rng = headers.get("range", "")
        if rng.startswith("bytes=") and rng[6:].split("-")[0].isdigit():
            start = int(rng[6:].split("-")[0])
        if start:
            head = b"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes %d-%d/%d\r\n" % (start, LENGTH - 1, LENGTH)
        else:
            head = b"HTTP/1.1 200 OK\r\n"
        head += b"Content-Type: video/x-flv\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (LENGTH - start)
        self.wfile.write(head)
        if method != "GET":
            return
        with LOCK:
            if FIRST_GET[0] is None:
                FIRST_GET[0] = time.monotonic()
        began = time.monotonic()
        offset, sent = start, 0
        try:
            while offset < LENGTH:
                at = offset - offset % BLOCK
                block = body_block(at)[offset - at:LENGTH - at]
                self.request.sendall(block)
                count(len(block))
                offset += len(block)
                sent += len(block)
                # The cap only keeps a run without a working limit from
                # filling the disk; it is well above every limit measured.
                ahead = sent / CAP - (time.monotonic() - began)
                if ahead > 0:
                    time.sleep(ahead)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
