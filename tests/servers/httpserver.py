#!/usr/bin/env python3
"""A small HTTP server for tests: serves files (with byte ranges) and scripted
replies made of exact bytes, and records every request head it reads.

    httpserver.py --port P [--root DIR] [--script FILE] [--log FILE]

The script is JSON: {"routes": {"/path": [step, ...]}}. A request for a
scripted path plays its steps on the connection, in order:
    {"send": "text"}          bytes as Latin-1 text (JSON escapes allowed)
    {"send_hex": "0d0a"}      bytes as hex
    {"send_file": "name"}     a file of the root folder, as is
    {"fill": N}               N filler bytes made on the fly (no file needed);
                              a client that leaves early ends the connection
    {"sleep": 0.5}            pause, seconds
    {"wait_for": "name"}      pause until the root folder holds a file of
                              that name (at most WAIT_FOR_LIMIT seconds):
                              the test says when the answer goes on
    {"close": true}           close the connection now
    {"keep": true}            keep the connection for the next request
    {"serve": {"file": "name", ...}}  answers the request from a file of the
                              root folder, honouring "Range" and "If-Range",
                              or misbehaving as a server or cache may:
        "etag", "last_modified": sent with the answer; a Range whose If-Range
                                 names neither is answered with the whole file
        "ignore_if_range": true  the If-Range is not looked at
        "ignore_range": true     every answer is the whole file (200)
        "refuse_range": true     every Range is answered 416 with the size
        "ignore_bad_range": true a Range whose end is before its start is
                                 ignored as invalid: the whole file, 200
        "round_down": N          a range starts at the multiple of N below
        "status": 200            a range is answered 200 with its Content-Range
        "no_length": true        no Content-Length: the body ends at the close
        "cut": N                 only N bytes of the body, then the close
In "send" text, {conn} stands for the number of the connection (4 digits,
counted from 1 over the connections that sent a request, in that order).
A route may instead be a list of such lists: the n-th request for the path
plays the n-th list (the last one repeats).
A request body (by its Content-Length) is read and logged after its head.
Other paths are files of the root folder: 200, or 206 for a "Range: bytes=a-b".
Every request head is appended to the log file, followed by an empty line.
With --sent FILE, the bytes written for scripted routes so far are written to
FILE after each connection (what a client was made to fetch).
"""
import argparse, json, os, socketserver, threading, time

ARGS = None
SCRIPT = {}
COUNTS = {}
LOCK = threading.Lock()
CONNECTIONS = [0]
SENT = [0]
FILLER = b"." * 65536
WAIT_FOR_LIMIT = 120

def log_request(head):
    if ARGS.log:
        with LOCK, open(ARGS.log, "ab") as f:
            f.write(head + b"\r\n")

def read_head(rfile):
    lines = []
    while True:
        line = rfile.readline(65537)
        if not line:
            return None
        if line in (b"\r\n", b"\n"):
            return b"".join(lines)
        lines.append(line)

def parse_range(value, size):
    if not value or not value.lower().startswith("bytes="):
        return None
    first, _, last = value[6:].split(",")[0].strip().partition("-")
    if first == "":
        n = int(last)
        return max(0, size - n), size - 1
    start = int(first)
    end = int(last) if last else size - 1
    return start, min(end, size - 1)

class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        self.conn = None
        while True:
            head = read_head(self.rfile)
            if head is None:
                return
            if self.conn is None:
                with LOCK:
                    CONNECTIONS[0] += 1
                    self.conn = CONNECTIONS[0]
            log_request(head)
            request_line, *fields = head.decode("latin-1").split("\n")
            parts = request_line.split()
            if len(parts) < 2:
                return
            method, target = parts[0], parts[1]
            headers = {}
            for field in fields:
                name, _, value = field.partition(":")
                headers[name.strip().lower()] = value.strip()
            length = headers.get("content-length", "")
            if length.isdigit() and int(length) > 0:
                body = self.rfile.read(int(length))
                log_request(body + b"\r\n")
            path = target
            if "://" in path:
                path = "/" + path.split("://", 1)[1].partition("/")[2]
            path = path.split("?")[0]
            self.method, self.fields = method, headers
            if path in SCRIPT:
                if not self.play(path):
                    return
            elif not self.serve_file(method, path, headers):
                return

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass  # the client went away first
        if ARGS.sent:
            with LOCK, open(ARGS.sent, "w") as f:
                f.write("%d\n" % SENT[0])

    def write(self, data):
        self.wfile.write(data)
        with LOCK:
            SENT[0] += len(data)

    def fill(self, n):
        try:
            while n > 0:
                piece = FILLER[:min(n, len(FILLER))]
                self.write(piece)
                n -= len(piece)
            self.wfile.flush()
            return True
        except OSError:
            return False  # the client closed: nothing more to send

    def play(self, path):
        route = SCRIPT[path]
        if route and isinstance(route[0], list):
            with LOCK:
                n = COUNTS.get(path, 0)
                COUNTS[path] = n + 1
            route = route[min(n, len(route) - 1)]
        keep = False
        for step in route:
            if "send" in step:
                text = step["send"].replace("{conn}", "%04d" % self.conn)
                self.write(text.encode("latin-1"))
            elif "send_hex" in step:
                self.write(bytes.fromhex(step["send_hex"]))
            elif "send_file" in step:
                with open(os.path.join(ARGS.root, step["send_file"]), "rb") as f:
                    self.write(f.read())
            elif "fill" in step:
                if not self.fill(step["fill"]):
                    return False
            elif "sleep" in step:
                self.wfile.flush()
                time.sleep(step["sleep"])
            elif "wait_for" in step:
                self.wfile.flush()
                signal = os.path.join(ARGS.root, step["wait_for"])
                end = time.monotonic() + WAIT_FOR_LIMIT
                while not os.path.exists(signal) and time.monotonic() < end:
                    time.sleep(0.02)
            elif step.get("close"):
                return False
            elif step.get("keep"):
                keep = True
            elif "serve" in step:
                self.serve_as(step["serve"])
            self.wfile.flush()
        return keep

    def serve_file(self, method, path, headers):
        name = os.path.normpath(os.path.join(ARGS.root or ".", path.lstrip("/")))
        if not ARGS.root or not name.startswith(os.path.abspath(ARGS.root)) or not os.path.isfile(name):
            body = b"not found"
            self.wfile.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s"
                             % (len(body), body if method != "HEAD" else b""))
            return False
        size = os.path.getsize(name)
        span = parse_range(headers.get("range"), size)
        if span and span[0] >= size:
            self.wfile.write(b"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */%d\r\n"
                             b"Content-Length: 0\r\nConnection: close\r\n\r\n" % size)
            return False
        start, end = span if span else (0, size - 1)
        status = b"206 Partial Content" if span else b"200 OK"
        extra = b"Content-Range: bytes %d-%d/%d\r\n" % (start, end, size) if span else b""
        self.wfile.write(b"HTTP/1.1 %s\r\nContent-Length: %d\r\n%sContent-Type: application/octet-stream\r\n"
                         b"Connection: close\r\n\r\n" % (status, end - start + 1, extra))
        if method != "HEAD":
            with open(name, "rb") as f:
                f.seek(start)
                left = end - start + 1
                while left > 0:
                    chunk = f.read(min(left, 1 << 16))
                    if not chunk:
                        break
                    self.wfile.write(chunk)
                    left -= len(chunk)
        return False

    def serve_as(self, opts):
        with open(os.path.join(ARGS.root, opts["file"]), "rb") as f:
            data = f.read()
        size = len(data)
        extra = b""
        for name, key in ((b"ETag", "etag"), (b"Last-Modified", "last_modified")):
            if key in opts:
                extra += b"%s: %s\r\n" % (name, opts[key].encode("latin-1"))
        asked = self.fields.get("range")
        if_range = self.fields.get("if-range")
        if (asked and if_range is not None and not opts.get("ignore_if_range")
                and if_range not in (opts.get("etag"), opts.get("last_modified"))):
            asked = None  # another version: the whole of this one
        if opts.get("ignore_range"):
            asked = None
        span = parse_range(asked, size) if asked else None
        if span and span[0] > span[1] and opts.get("ignore_bad_range"):
            span = None
        if (asked and opts.get("refuse_range")) or (span and (span[0] >= size or span[0] > span[1])):
            self.wfile.write(b"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */%d\r\n"
                             b"Content-Length: 0\r\nConnection: close\r\n\r\n" % size)
            return
        start, end = span if span else (0, size - 1)
        status = b"200 OK"
        if span:
            start -= start % opts.get("round_down", 1)
            if opts.get("status") != 200:
                status = b"206 Partial Content"
            extra += b"Content-Range: bytes %d-%d/%d\r\n" % (start, end, size)
        body = data[start:end + 1]
        if not opts.get("no_length"):
            extra += b"Content-Length: %d\r\n" % len(body)
        self.wfile.write(b"HTTP/1.1 %s\r\n%sConnection: close\r\n\r\n" % (status, extra))
        if self.method != "HEAD":
            self.wfile.write(body[:opts.get("cut", len(body))])

class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

def main():
    global ARGS, SCRIPT
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root")
    parser.add_argument("--script")
    parser.add_argument("--log")
    parser.add_argument("--sent")
    ARGS = parser.parse_args()
    if ARGS.root:
        ARGS.root = os.path.abspath(ARGS.root)
    if ARGS.script:
        with open(ARGS.script) as f:
            SCRIPT = json.load(f).get("routes", {})
    with Server(("127.0.0.1", ARGS.port), Handler) as server:
        server.serve_forever()

if __name__ == "__main__":
    main()
