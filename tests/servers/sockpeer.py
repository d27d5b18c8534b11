#!/usr/bin/env python3
"""Small TCP peers for the socket tests. Each connection is served in its own
thread (the launcher's readiness probe is one connection too).

    sockpeer.py PORT slowread EXPECT [--rcvbuf N] [--chunk N] [--delay S] [--stall S]
        Reads EXPECT bytes in reads of --chunk bytes, sleeping --delay seconds
        between reads (after first waiting --stall seconds without reading),
        then answers "GOT <count> <sha1>\\n" and closes. A small --rcvbuf keeps
        the sender's data in the sender.
    sockpeer.py PORT sendclose SIZE
        Sends SIZE bytes (byte i is i % 251) and closes at once.
    sockpeer.py PORT reset [--after N]
        Reads until N bytes came (0: none), then resets the connection.
    sockpeer.py PORT unanswered PORT2
        Also listens on PORT2 without ever accepting, its queue filled by
        connections of its own: a connection to PORT2 is never answered.
    sockpeer.py PORT urgent
        Reads the stream and, apart from it, the urgent (out-of-band) bytes
        until a line end comes in the stream, then answers
        "stream:<bytes> urgent:<bytes>\\n" and closes.
    sockpeer.py PORT keepalive
        Answers at once with what the system holds for the connecting side's
        socket: "keepalive <ms>\\n", the time left before its first
        keep-alive probe, or "no keepalive\\n", then waits for the close.
"""
import argparse, hashlib, os, select, socket, struct, threading, time

def pattern(size):
    block = bytes(i % 251 for i in range(251))
    return (block * (size // 251 + 1))[:size]

def slowread(conn, args):
    if args.stall:
        time.sleep(args.stall)
    digest = hashlib.sha1()
    count = 0
    while count < args.value:
        data = conn.recv(min(args.chunk, args.value - count))
        if not data:
            break
        digest.update(data)
        count += len(data)
        if args.delay:
            time.sleep(args.delay)
    conn.sendall(b"GOT %d %s\n" % (count, digest.hexdigest().encode()))

def sendclose(conn, args):
    conn.sendall(pattern(args.value))

def reset(conn, args):
    got = 0
    while got < args.after:
        data = conn.recv(65536)
        if not data:
            break
        got += len(data)
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))

def fill_unanswered(port):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(0)
    fillers = []
    for _ in range(3):
        c = socket.socket()
        c.setblocking(False)
        try:
            c.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        fillers.append(c)
    return server, fillers

def unanswered(conn, args):
    pass  # PORT itself only serves the launcher's probe

def urgent(conn, args):
    stream, marked = b"", b""
    while b"\n" not in stream:
        readable, _, exceptional = select.select([conn], [], [conn], 10)
        if not readable and not exceptional:
            break
        if exceptional:
            try:
                marked += conn.recv(16, socket.MSG_OOB)
            except OSError:
                pass  # the mark was read past already
        if readable:
            data = conn.recv(4096)
            if not data:
                break
            stream += data
    try:  # an urgent byte sent before the line end has arrived by now
        marked += conn.recv(16, socket.MSG_OOB | socket.MSG_DONTWAIT)
    except OSError:
        pass
    conn.sendall(b"stream:" + stream.rstrip(b"\n") + b" urgent:" + marked + b"\n")

def hex_endpoint(address):
    # The table shows an address as the number its four bytes make in this
    # machine's order.
    host, port = address
    return "%08X:%04X" % (struct.unpack("=I", socket.inet_aton(host))[0], port)

def keepalive(conn, args):
    # The other side's socket in the system's table: its local end is our
    # remote one. Timer kind 2 is the keep-alive timer; its time is in
    # clock ticks.
    mine, theirs = hex_endpoint(conn.getsockname()), hex_endpoint(conn.getpeername())
    answer = b"unknown\n"
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if fields[1] == theirs and fields[2] == mine:
                kind, when = fields[5].split(":")
                if int(kind, 16) == 2:
                    ms = int(when, 16) * 1000 // os.sysconf("SC_CLK_TCK")
                    answer = b"keepalive %d\n" % ms
                else:
                    answer = b"no keepalive\n"
    conn.sendall(answer)
    while conn.recv(4096):
        pass

def serve(conn, mode, args):
    try:
        mode(conn, args)
    except OSError:
        pass
    finally:
        conn.close()

def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("mode", choices=["slowread", "sendclose", "reset", "unanswered", "urgent", "keepalive"])
    p.add_argument("value", type=int, nargs="?", default=0)
    p.add_argument("--rcvbuf", type=int, default=0)
    p.add_argument("--chunk", type=int, default=65536)
    p.add_argument("--delay", type=float, default=0)
    p.add_argument("--stall", type=float, default=0)
    p.add_argument("--after", type=int, default=0)
    args = p.parse_args()
    if args.mode == "unanswered":
        kept = fill_unanswered(args.value)  # held for the peer's life
    mode = {"slowread": slowread, "sendclose": sendclose, "reset": reset, "unanswered": unanswered,
            "urgent": urgent, "keepalive": keepalive}[args.mode]
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if args.rcvbuf:
        server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, args.rcvbuf)
    server.bind(("127.0.0.1", args.port))
    server.listen(16)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, mode, args), daemon=True).start()

if __name__ == "__main__":
    main()
