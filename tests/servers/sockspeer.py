#!/usr/bin/env python3
"""A scripted SOCKS 4, 4A and 5 peer for the socket tests: it does what real
proxies won't (split replies, data right behind a reply, every failure code,
any bound address) and records the exact bytes of each request.

    sockspeer.py PORT [options]

Each request is logged to requests.log (in the working folder) as one line,
"<kind> <hex bytes>", kind being greeting, auth or connect. After a success
reply the tunnel leads back to the peer itself: it echoes what it gets. After
a failure reply it waits for the client to close.

Options:
    --method N        method chosen in the greeting reply (default: the first
                      one offered)
    --greeting HEX    the whole greeting reply instead
    --auth HEX        the whole user/password reply (default 0100)
    --auth-close      close the connection instead of answering user/password
    --reply HEX       the whole final reply (default: success, see --atype)
    --atype N         bound address type of the SOCKS 5 success reply: 1
                      (127.0.0.1), 3 (--bound-name) or 4 (::1)
    --bound-name S    bound name for type 3 (default "proxy.test")
    --bound-port N    bound port (default 4321)
    --data TEXT       application data sent with the success reply, in the
                      same write
    --split           send every reply one byte at a time
    --delay S         pause between the bytes of a split reply (default 0.05)
    --forward NAME=PORT  a tunnel to the target name NAME (SOCKS 5, 4A) leads
                      to 127.0.0.1:PORT instead of the echo: a host that only
                      this proxy can resolve (repeatable)

A target name (SOCKS 5, 4A) or user id (SOCKS 4) of the form "raw-HEX"
makes HEX the final reply for that connection, so that one peer can answer
a table of cases.
"""
import argparse, socket, struct, threading, time

log_lock = threading.Lock()

def log(kind, data):
    with log_lock:
        with open("requests.log", "a") as f:
            f.write("%s %s\n" % (kind, data.hex()))

def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data

def read_until_zero(conn):
    data = b""
    while True:
        c = read_exact(conn, 1)
        data += c
        if c == b"\0":
            return data

def send(conn, data, args):
    if not args.split:
        conn.sendall(data)
        return
    for i in range(len(data)):
        conn.sendall(data[i:i + 1])
        time.sleep(args.delay)

def raw_reply(text):
    if text.startswith("raw-"):
        return bytes.fromhex(text[4:])
    return None

def success5(args):
    port = struct.pack(">H", args.bound_port)
    if args.atype == 3:
        name = args.bound_name.encode()
        return bytes([5, 0, 0, 3, len(name)]) + name + port
    if args.atype == 4:
        return bytes([5, 0, 0, 4]) + bytes(15) + b"\1" + port
    return bytes([5, 0, 0, 1, 127, 0, 0, 1]) + port

def socks5(conn, first, args, seen):
    head = first + read_exact(conn, 1)
    methods = read_exact(conn, head[1])
    log("greeting", head + methods)
    if args.greeting:
        greeting = bytes.fromhex(args.greeting)
    else:
        method = args.method if args.method is not None else (methods[0] if methods else 0)
        greeting = bytes([5, method])
    send(conn, greeting, args)
    if len(greeting) < 2 or greeting[0] != 5 or greeting[1] not in (0, 2):
        return False
    if greeting[1] == 2:
        head = read_exact(conn, 2)
        user = read_exact(conn, head[1])
        plen = read_exact(conn, 1)
        password = read_exact(conn, plen[0])
        log("auth", head + user + plen + password)
        if args.auth_close:
            return None
        auth = bytes.fromhex(args.auth) if args.auth else b"\1\0"
        send(conn, auth, args)
        if len(auth) != 2 or auth[1] != 0:
            return False
    head = read_exact(conn, 4)
    target = ""
    if head[3] == 1:
        rest = read_exact(conn, 4 + 2)
    elif head[3] == 3:
        n = read_exact(conn, 1)
        rest = n + read_exact(conn, n[0] + 2)
        target = rest[1:1 + n[0]].decode("latin-1")
        seen["target"] = target
    else:
        rest = read_exact(conn, 16 + 2)
    log("connect", head + rest)
    reply = raw_reply(target) or (bytes.fromhex(args.reply) if args.reply else success5(args))
    return finish(conn, reply, reply[:2] == b"\5\0", args)

def socks4(conn, first, args, seen):
    head = first + read_exact(conn, 7)
    user = read_until_zero(conn)
    request = head + user
    name = b""
    if head[4:7] == b"\0\0\0" and head[7] != 0:
        name = read_until_zero(conn)
        request += name
        seen["target"] = name[:-1].decode("latin-1")
    log("connect", request)
    reply = (raw_reply(name[:-1].decode("latin-1")) or raw_reply(user[:-1].decode("latin-1"))
             or (bytes.fromhex(args.reply) if args.reply else bytes([0, 90]) + head[2:8]))
    return finish(conn, reply, reply[:2] == b"\0\x5a", args)

def finish(conn, reply, success, args):
    if success and args.data:
        if args.split:
            send(conn, reply, args)
            conn.sendall(args.data.encode())
        else:
            conn.sendall(reply + args.data.encode())
    else:
        send(conn, reply, args)
    return success

def relay(conn, port):
    other = socket.create_connection(("127.0.0.1", port))

    def pump(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        try:
            dst.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    back = threading.Thread(target=pump, args=(other, conn), daemon=True)
    back.start()
    pump(conn, other)
    back.join()
    other.close()

def serve(conn, args):
    try:
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        first = conn.recv(1)
        if not first:
            return
        seen = {}
        ok = socks5(conn, first, args, seen) if first == b"\5" else socks4(conn, first, args, seen)
        if ok is None:
            return
        if ok and seen.get("target") in args.forward:
            relay(conn, args.forward[seen["target"]])
            return
        # Echo after a success; otherwise wait for the client to go.
        while True:
            data = conn.recv(65536)
            if not data:
                break
            if ok:
                conn.sendall(data)
    except (OSError, EOFError):
        pass
    finally:
        conn.close()

def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("--method", type=int)
    p.add_argument("--greeting")
    p.add_argument("--auth")
    p.add_argument("--auth-close", action="store_true")
    p.add_argument("--reply")
    p.add_argument("--atype", type=int, default=1)
    p.add_argument("--bound-name", default="proxy.test")
    p.add_argument("--bound-port", type=int, default=4321)
    p.add_argument("--data")
    p.add_argument("--split", action="store_true")
    p.add_argument("--delay", type=float, default=0.05)
    p.add_argument("--forward", action="append", default=[])
    args = p.parse_args()
    args.forward = {name: int(port) for name, _, port in (f.partition("=") for f in args.forward)}
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(16)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, args), daemon=True).start()

if __name__ == "__main__":
    main()
