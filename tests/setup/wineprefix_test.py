#!/usr/bin/env python3
"""Runs the Wine prefix set-up (tools/wineprefix.sh) on folders as each case
leaves them, through KESTR_WINEPREFIX, and checks what it did to them.

    wineprefix_test.py BUILD_DIR CASE

Cases:
  older     a prefix an older recipe made, holding a finished download and a
            task list: brought up to date in place, the user's files kept
            as they were
  cutshort  the real set-up of a new folder stopped by closing its terminal
            while wineboot writes into it, its Wine processes gone as after a
            power cut: the next run finishes it, and a 32-bit program
            runs in it; a folder of the user's own beside it is refused and
            left as it was
  first     an empty folder whose first set-up fails in wineboot: marked
            before wineboot wrote into it, so the next run finishes it

Except in the case cutshort, the Wine commands are stand-ins on the PATH
that note how they were called (and whether the folder was marked by then),
so that a case takes a fraction of a second.
"""
import getpass, os, shutil, signal, subprocess, sys, tempfile, time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SETUP = os.path.join(TOP, "tools", "wineprefix.sh")
STAMP = ".kestr-prefix"

# Each stand-in notes its name, its arguments and whether the prefix bore the
# stamp when it ran; wineboot fails while KESTR_TEST_WINEBOOT_FAILS is set.
STAND_IN = """#!/bin/sh
marked=no
[ -f "$WINEPREFIX/%s" ] && marked=yes
echo "$(basename "$0") $* marked=$marked" >>"$KESTR_TEST_CALLS"
if [ "$(basename "$0")" = winepath ]; then echo "$3"; fi
if [ "$(basename "$0")" = wineboot ] && [ -n "${KESTR_TEST_WINEBOOT_FAILS:-}" ]; then exit 1; fi
exit 0
""" % STAMP


class Failure(Exception):
    pass


class Workspace:
    """A temporary folder with the stand-in Wine commands."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="kestr-prefix-test-")
        self.bin = os.path.join(self.root, "bin")
        os.mkdir(self.bin)
        for name in ("wine", "wineboot", "wineserver", "winepath"):
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(STAND_IN)
            os.chmod(path, 0o755)
        self.calls_file = os.path.join(self.root, "calls")

    def folder(self, name):
        return os.path.join(self.root, name)

    def setup(self, prefix, stand_ins=True, wineboot_fails=False):
        """Runs the set-up for the prefix; (exit code, its error output)."""
        env = dict(os.environ, KESTR_WINEPREFIX=prefix, KESTR_TEST_CALLS=self.calls_file)
        env.pop("WINEPREFIX", None)
        if stand_ins:
            env["PATH"] = self.bin + os.pathsep + env["PATH"]
        if wineboot_fails:
            env["KESTR_TEST_WINEBOOT_FAILS"] = "1"
        open(self.calls_file, "w").close()
        run = subprocess.run(["bash", SETUP], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
        return run.returncode, run.stderr.decode("utf-8", "replace")

    def calls(self):
        with open(self.calls_file) as f:
            return [line.split() for line in f.read().splitlines()]

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def snapshot(folder):
    """Every file under the folder (symbolic links as links) with its bytes."""
    found = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            key = os.path.relpath(path, folder)
            if os.path.islink(path):
                found[key] = ("link", os.readlink(path))
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    found[key] = ("file", f.read())
            else:
                found[key] = ("folder",)
    return found


def user_files(prefix):
    """What a user keeps in a prefix: a finished download and the task list
    with its backup, where the README says they land."""
    roaming = os.path.join(prefix, "drive_c", "users", getpass.getuser(), "AppData", "Roaming", "kestr")
    files = {os.path.join(prefix, "drive_c", "KDownload", "film.mp4"): b"\0\0\0\x20ftypisom" + os.urandom(4096),
             os.path.join(roaming, "mainlisty.dxq"): b"\xff\xfe" + "<$>\r\n<N>film\r\n<&>\r\n".encode("utf-16-le"),
             os.path.join(roaming, "mainlist_baky.dxq"): b"\xff\xfe" + "<$>\r\n<N>film\r\n<&>\r\n".encode("utf-16-le")}
    for path, data in files.items():
        write(path, data)
    return files


def expect_kept(files):
    for path, data in files.items():
        if not os.path.isfile(path):
            raise Failure("the set-up removed %s" % path)
        with open(path, "rb") as f:
            if f.read() != data:
                raise Failure("the set-up changed %s" % path)


def expect_up_to_date(w, prefix):
    """A further run finds nothing left to do: it calls no Wine command."""
    code, err = w.setup(prefix)
    if code != 0 or w.calls():
        raise Failure("the next run was not a no-op: exit %d, calls %s, %s" % (code, w.calls(), err))


def expect_refused(w, folder, err, code):
    if code == 0:
        raise Failure("the set-up took %s, a folder of the user's own" % folder)
    if folder not in err or "KESTR_WINEPREFIX" not in err:
        raise Failure("the refusal does not name the folder and what to do: %r" % err)
    if w.calls():
        raise Failure("the set-up ran Wine in a folder it refused: %s" % w.calls())


def case_older(w):
    prefix = w.folder("older")
    write(os.path.join(prefix, STAMP), b"2\n")
    write(os.path.join(prefix, "system.reg"), b"WINE REGISTRY Version 2\n")
    files = user_files(prefix)
    code, err = w.setup(prefix)
    if code != 0:
        raise Failure("the set-up of an older prefix failed: %d %s" % (code, err))
    expect_kept(files)
    expect_kept({os.path.join(prefix, "system.reg"): b"WINE REGISTRY Version 2\n"})
    boots = [c for c in w.calls() if c[0] == "wineboot"]
    if boots != [["wineboot", "--update", "marked=yes"]]:
        raise Failure("the prefix was not updated in place by one wineboot --update: %s" % w.calls())
    expect_up_to_date(w, prefix)


def wine_in(prefix, *command):
    """Runs a Wine command with the project's settings in the prefix."""
    env = dict(os.environ, KESTR_WINEPREFIX=prefix)
    env.pop("WINEPREFIX", None)
    return subprocess.run(["bash", "-c", '. "$0" && "$@"', os.path.join(TOP, "tools", "wine-env.sh"), *command],
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


def processes_in(prefix):
    """The processes started in the prefix (Wine's own and the programs it
    runs), by the WINEPREFIX their environment names."""
    mark = b"WINEPREFIX=" + os.fsencode(prefix)
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if mark in f.read().split(b"\0"):
                    found.append(int(name))
        except OSError:
            pass  # gone, or not ours
    return found


def end_wine_in(prefix):
    """Ends everything the case started in its prefix: the server with its
    processes, then any process of the prefix the server did not end (one
    whose server went another way, or that was still starting), so that
    nothing runs on once the prefix is removed."""
    wine_in(prefix, "wineserver", "-k")
    end = time.monotonic() + 5
    while time.monotonic() < end:
        left = processes_in(prefix)
        if not left:
            return
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass  # gone meanwhile
        time.sleep(0.1)


def case_cutshort(w):
    # The real set-up of a new folder, stopped as closing its terminal stops
    # it once wineboot has begun to write into the folder.
    prefix = w.folder("cutshort")
    env = dict(os.environ, KESTR_WINEPREFIX=prefix)
    env.pop("WINEPREFIX", None)
    first = subprocess.Popen(["bash", SETUP], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        end = time.monotonic() + 60
        # Cut once Wine has noted the prefix as filled, which it does
        # before it fills it: the worst moment to stop.
        while not os.path.exists(os.path.join(prefix, ".update-timestamp")) and first.poll() is None:
            if time.monotonic() > end:
                raise Failure("wineboot never began to write into the folder")
            time.sleep(0.02)
        os.killpg(first.pid, signal.SIGHUP)
        try:
            first.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(first.pid, signal.SIGKILL)
            first.wait()
        if first.returncode == 0:
            raise Failure("the set-up ended before it could be cut short")
        # As a power cut leaves it: nothing of the first set-up runs on.
        end_wine_in(prefix)

        code, err = w.setup(prefix, stand_ins=False)
        if code != 0:
            raise Failure("the next run did not finish the set-up cut short: %d %s" % (code, err))
        ran = wine_in(prefix, "wine", os.path.join(sys.argv[1], "tests", "wine_proof.exe"))
        if b"kestr-i686-ok 4" not in ran.stdout:
            raise Failure("no 32-bit program runs in the finished prefix: %r %r" % (ran.stdout, ran.stderr[-400:]))
        with open(os.path.join(prefix, "user.reg"), "rb") as f:
            if b'"Managed"="N"' not in f.read():
                raise Failure("the finished prefix lacks the setup's own settings")
        expect_up_to_date(w, prefix)
    finally:
        if first.poll() is None:
            os.killpg(first.pid, signal.SIGKILL)
        end_wine_in(prefix)

    # The same leftovers without the mark: a folder of the user's own.
    own = w.folder("own")
    os.makedirs(os.path.join(own, "drive_c", "windows"))
    write(os.path.join(own, "user.reg"), b"WINE REGISTRY Version 2\n")
    before = snapshot(own)
    code, err = w.setup(own)
    expect_refused(w, own, err, code)
    if snapshot(own) != before:
        raise Failure("the set-up changed a folder it refused")


def case_first(w):
    prefix = w.folder("first")
    os.mkdir(prefix)
    code, err = w.setup(prefix, wineboot_fails=True)
    if code == 0:
        raise Failure("a failed wineboot was taken for a finished set-up")
    if "again" not in err:
        raise Failure("the stopped set-up does not say what to do: %r" % err)
    boots = [c for c in w.calls() if c[0] == "wineboot"]
    if not boots or boots[0][-1] != "marked=yes":
        raise Failure("wineboot ran in a folder not yet marked as the setup's: %s" % w.calls())
    code, err = w.setup(prefix)
    if code != 0:
        raise Failure("the next run did not finish the set-up: %d %s" % (code, err))
    expect_up_to_date(w, prefix)


CASES = {"older": case_older, "cutshort": case_cutshort, "first": case_first}


def main():
    w = Workspace()
    try:
        CASES[sys.argv[2]](w)
    except Failure as fault:
        print("FAILED: %s" % fault)
        return 1
    finally:
        w.close()
    print("%s: ok" % sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
