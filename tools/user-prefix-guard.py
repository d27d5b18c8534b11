#!/usr/bin/env python3
"""Runs a command and fails when the user's Wine prefix changed meanwhile.

    tools/user-prefix-guard.py PREFIX -- COMMAND [ARG...]

The prefix `make run` uses holds what the user keeps: their settings (the
registry files), their task list and their downloads. The tests run in a
prefix of their own; around a test run, this guard proves that they left
the user's alone. Every entry under PREFIX is compared by its status (type,
size, mode, times of last change, link target): writing a file
changes its change time even where the bytes come out alike, so a test that
rewrites a setting and puts it back is seen too. A prefix that does not
exist before must not exist after.

While a Wine program runs in PREFIX (the user's own, at the start), a change
cannot be told from the user's: the guard says so and checks nothing.

The exit status is the command's, or 1 when the command succeeded and the
prefix changed.
"""
import os, signal, stat, subprocess, sys

SHOWN = 20  # changed entries listed; the rest are counted


def fingerprint(prefix):
    """Each entry's status by its path under the prefix; None without one."""
    if not os.path.lexists(prefix):
        return None
    found = {}

    def note(path):
        try:
            st = os.lstat(path)
            link = os.readlink(path) if stat.S_ISLNK(st.st_mode) else None
        except FileNotFoundError:
            return
        found[os.path.relpath(path, prefix)] = (st.st_mode, st.st_size, st.st_mtime_ns, st.st_ctime_ns, link)

    note(prefix)
    for top, dirs, files in os.walk(prefix):
        for name in dirs + files:
            note(os.path.join(top, name))
    return found


def wine_runs_in(prefix):
    """Whether a Wine server serves the prefix: it works in a folder named
    after the prefix folder's device and inode."""
    try:
        st = os.stat(prefix)
    except OSError:
        return False
    folder = "server-%x-%x" % (st.st_dev, st.st_ino)
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                if os.path.basename(os.readlink(os.path.join("/proc", pid, "cwd"))) == folder:
                    return True
            except OSError:
                pass
    return False


def differences(before, after):
    if before is None and after is None:
        return []
    if before is None:
        return ["made the prefix"]
    if after is None:
        return ["removed the prefix"]
    out = ["removed " + p for p in sorted(before.keys() - after.keys())]
    out += ["made " + p for p in sorted(after.keys() - before.keys())]
    out += ["changed " + p for p in sorted(before.keys() & after.keys()) if before[p] != after[p]]
    return out


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit(__doc__.split("\n\n")[1])
    prefix, command = os.path.abspath(sys.argv[1]), sys.argv[3:]
    checked = not wine_runs_in(prefix)
    if not checked:
        print("kestr: a Wine program runs in %s: whether the tests leave it alone is not checked." % prefix,
              file=sys.stderr)
    before = fingerprint(prefix) if checked else None
    # Ctrl-C reaches the command itself; the guard still checks what it did.
    signal.signal(signal.SIGINT, lambda *_: None)
    status = subprocess.call(command)
    if status < 0:
        status = 128 - status  # ended by a signal, as a shell reports it
    if not checked:
        return status
    changes = differences(before, fingerprint(prefix))
    if not changes:
        return status
    print("kestr: the tests changed the Wine prefix `make run` uses, %s:" % prefix, file=sys.stderr)
    for line in changes[:SHOWN]:
        print("  " + line, file=sys.stderr)
    if len(changes) > SHOWN:
        print("  and %d more" % (len(changes) - SHOWN), file=sys.stderr)
    return status or 1


if __name__ == "__main__":
    sys.exit(main())
