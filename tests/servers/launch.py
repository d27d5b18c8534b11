#!/usr/bin/env python3
"""Starts one test server for a test program running under Wine, and stops it
when the test lets go.

    launch.py READY_FILE [--no-wait] [--kill] -- COMMAND ARGS...

Placeholders in COMMAND ARGS: {port} and {port2} (free loopback ports),
{dir} (a fresh folder for this server's files and logs), {name} (a name no
other server of this machine has, for servers that name what they leave
outside {dir} after it, like squid's shared memory), {servers} (this
folder). An argument "@FILE" renders FILE (a config template with the same
placeholders) into {dir} and stands for the rendered file's path.

Once the server accepts connections on {port}, the launcher writes
"port port2 control dir" into READY_FILE, then waits for the test to connect
to the control port. When that connection closes (the test is done, or its
process died) the server is stopped (SIGTERM, or at once with SIGKILL for
--kill: for servers whose orderly shutdown takes seconds), {dir} removed,
and so is what it left in /dev/shm under {name} (a killed server cannot).
"""
import glob, os, shutil, signal, socket, subprocess, sys, tempfile, time

def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port

def remove_shared_memory(name):
    for left in glob.glob("/dev/shm/" + name + "-*"):
        try:
            os.remove(left)
        except OSError:
            pass

def write_ready(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text + "\n")
    os.replace(tmp, path)

def main():
    argv = sys.argv[1:]
    ready = argv.pop(0)
    wait = True
    stop_signal = signal.SIGTERM
    while argv and argv[0] in ("--no-wait", "--kill"):
        if argv.pop(0) == "--no-wait":
            wait = False
        else:
            stop_signal = signal.SIGKILL
    if not argv or argv[0] != "--":
        write_ready(ready, "error usage")
        return 2
    argv = argv[1:]
    folder = tempfile.mkdtemp(prefix="kestr-srv-")
    # Unique among live launchers; letters and digits only, as squid takes
    # in a service name. What a killed launcher of the same number left is
    # cleared before the server starts.
    name = "kestr%d" % os.getpid()
    remove_shared_memory(name)
    values = {"port": str(free_port()), "port2": str(free_port()), "dir": folder, "name": name,
              "servers": os.path.dirname(os.path.abspath(__file__))}

    def fill(text):
        for key, value in values.items():
            text = text.replace("{" + key + "}", value)
        return text

    command = []
    for arg in argv:
        if arg.startswith("@"):
            src = fill(arg[1:])
            with open(src) as f:
                body = fill(f.read())
            dst = os.path.join(folder, os.path.basename(src))
            with open(dst, "w") as f:
                f.write(body)
            command.append(dst)
        else:
            command.append(fill(arg))

    log = open(os.path.join(folder, "server.log"), "wb")
    child = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, cwd=folder, start_new_session=True)

    def stop():
        if child.poll() is None:
            try:
                os.killpg(child.pid, stop_signal)
                child.wait(3)
            except Exception:
                try:
                    os.killpg(child.pid, signal.SIGKILL)
                except Exception:
                    pass
        shutil.rmtree(folder, ignore_errors=True)
        remove_shared_memory(name)

    deadline = time.time() + 15
    while wait:
        if child.poll() is not None:
            log.flush()
            write_ready(ready, "error server exited with %d" % child.returncode)
            stop()
            return 1
        try:
            socket.create_connection(("127.0.0.1", int(values["port"])), 0.2).close()
            break
        except OSError:
            if time.time() > deadline:
                write_ready(ready, "error server did not listen")
                stop()
                return 1
            time.sleep(0.02)

    control = socket.socket()
    control.bind(("127.0.0.1", 0))
    control.listen(1)
    control.settimeout(60)
    write_ready(ready, "%s %s %d %s" % (values["port"], values["port2"],
                                         control.getsockname()[1], folder))
    try:
        conn, _ = control.accept()
        conn.settimeout(None)
        while conn.recv(256):
            pass
    except OSError:
        pass
    stop()
    return 0

if __name__ == "__main__":
    sys.exit(main())
