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
  twice     two real set-ups of one new folder at once, the second started
            while the first's wineboot writes into it: the second waits for
            the first, both succeed and a 32-bit program runs in the prefix
  update    the update of an older prefix whose wineboot hangs, once stopped
            by its time limit and once killed with the whole set-up: what
            each left running is gone before the next wineboot, and the last
            run finishes the update with the user's files as they were

Except in the cases cutshort and twice, the Wine commands are stand-ins on
the PATH that note how they were called (and whether the folder was marked
by then), so that a case takes a fraction of a second.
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
        expect_working(w, prefix)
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


def running(pid):
    """Whether the process runs (a zombie no one waits for runs no more)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def processes_of(prefix):
    """The processes whose environment names the prefix (Wine's own, and
    the stand-ins')."""
    found = []
    mark = ("WINEPREFIX=%s" % prefix).encode()
    for pid in os.listdir("/proc"):
        if pid.isdigit() and running(int(pid)):
            try:
                with open(os.path.join("/proc", pid, "environ"), "rb") as f:
                    if mark in f.read().split(b"\0"):
                        found.append(int(pid))
            except OSError:
                pass
    return found


def end_wine(prefix):
    """Ends every Wine process of a temporary prefix, its server last, and
    waits for them; kills and returns those that outlive that."""
    wine_in(prefix, "wineserver", "-k")
    wine_in(prefix, "wineserver", "-w")
    end = time.monotonic() + 20
    while processes_of(prefix) and time.monotonic() < end:
        time.sleep(0.1)
    left = processes_of(prefix)
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return left


def expect_working(w, prefix):
    """A 32-bit program runs in the prefix, the setup's own settings are in
    it, and a further run of the set-up has nothing left to do."""
    ran = wine_in(prefix, "wine", os.path.join(sys.argv[1], "tests", "wine_proof.exe"))
    if b"kestr-i686-ok 4" not in ran.stdout:
        raise Failure("no 32-bit program runs in the prefix: %r %r" % (ran.stdout, ran.stderr[-400:]))
    with open(os.path.join(prefix, "user.reg"), "rb") as f:
        if b'"Managed"="N"' not in f.read():
            raise Failure("the prefix lacks the setup's own settings")
    expect_up_to_date(w, prefix)


def case_twice(w):
    # Two set-ups of one new prefix begun together (two terminals, or a
    # test run and a bench).
    prefix = w.folder("twice")
    env = dict(os.environ, KESTR_WINEPREFIX=prefix)
    env.pop("WINEPREFIX", None)
    runs, errs = [], []

    def start(name):
        err = open(w.folder(name + ".err"), "w+")
        errs.append(err)
        runs.append(subprocess.Popen(["bash", SETUP], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=err, start_new_session=True))

    try:
        start("first")
        end = time.monotonic() + 60
        while not os.path.exists(os.path.join(prefix, ".update-timestamp")) and runs[0].poll() is None:
            if time.monotonic() > end:
                raise Failure("the first set-up's wineboot never began to write into the folder")
            time.sleep(0.02)
        start("second")
        for run in runs:
            try:
                run.wait(200)
            except subprocess.TimeoutExpired:
                raise Failure("a set-up of the folder never ended")
        said = []
        for err in errs:
            err.seek(0)
            said.append(err.read())
        if [run.returncode for run in runs] != [0, 0]:
            raise Failure("two set-ups at once did not both succeed: exits %s, %s"
                          % ([run.returncode for run in runs], said))
        if "another set-up" not in said[1]:
            raise Failure("the second set-up did not wait for the first: %r" % said[1])
        expect_working(w, prefix)
    finally:
        for run in runs:
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGKILL)
                run.wait()
        for err in errs:
            err.close()
        left = end_wine(prefix)
    if left:
        raise Failure("Wine processes of the prefix outlived its server: %s" % left)


# The Wine commands of the case update. wineboot --update, while
# KESTR_TEST_WINEBOOT_HANGS is set, leaves a process of the prefix running
# in a session of its own (out of reach of a signal to wineboot's process
# group, as Wine's server and what it starts are) and then hangs;
# wineserver -k ends every process of the prefix, as the real one does.
# Each notes how many of those processes were alive when it ran.
HANGING_WINE = """#!/bin/bash
procs="$KESTR_TEST_CALLS.procs"
# A killed process no one waits for stays a zombie: it runs no more.
running() { [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f1)" != Z ]; }
alive=0
for pid in $(cat "$procs" 2>/dev/null); do running "$pid" && alive=$((alive + 1)); done
echo "$(basename "$0") $* alive=$alive" >>"$KESTR_TEST_CALLS"
case "$(basename "$0") $1" in
  "wineboot --update")
    if [ -n "${KESTR_TEST_WINEBOOT_HANGS:-}" ]; then
      setsid sleep 600 </dev/null >/dev/null 2>&1 &
      echo $! >>"$procs"
      echo $$ >>"$procs"
      exec sleep 600
    fi ;;
  "wineserver -k"*) for pid in $(cat "$procs" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done ;;
  "winepath "*) echo "$3" ;;
esac
exit 0
"""


def case_update(w):
    prefix = w.folder("update")
    write(os.path.join(prefix, STAMP), b"2\n")
    write(os.path.join(prefix, "system.reg"), b"WINE REGISTRY Version 2\n")
    files = user_files(prefix)
    hanging = w.folder("hanging-bin")
    os.mkdir(hanging)
    for name in ("wine", "wineboot", "wineserver", "winepath"):
        path = os.path.join(hanging, name)
        with open(path, "w") as f:
            f.write(HANGING_WINE)
        os.chmod(path, 0o755)
    calls = w.folder("update-calls")
    procs = calls + ".procs"
    env = dict(os.environ, KESTR_WINEPREFIX=prefix, KESTR_TEST_CALLS=calls, KESTR_SETUP_STEP_LIMIT="2",
               PATH=hanging + os.pathsep + os.environ["PATH"])
    env.pop("WINEPREFIX", None)

    def start(hangs):
        open(calls, "w").close()
        run_env = dict(env, KESTR_TEST_WINEBOOT_HANGS="1") if hangs else env
        return subprocess.Popen(["bash", SETUP], env=run_env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, start_new_session=True)

    def alive():
        if not os.path.exists(procs):
            return []
        with open(procs) as f:
            return [pid for pid in map(int, f.read().split()) if running(pid)]

    def boots():
        with open(calls) as f:
            return [line.split() for line in f.read().splitlines() if line.startswith("wineboot")]

    run = None
    try:
        # Stopped by the time limit of its step.
        run = start(hangs=True)
        try:
            _, err = run.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            raise Failure("the hung update was not stopped by its time limit")
        if run.returncode == 0 or b"again" not in err:
            raise Failure("a hung update was not reported as stopped: %d %r" % (run.returncode, err))
        if alive():
            raise Failure("the update stopped by its time limit left processes of the prefix running: %s" % alive())

        # Killed with the whole set-up, as a power cut of the terminal would.
        run = start(hangs=True)
        end = time.monotonic() + 60
        while len(alive()) < 2:  # the hung wineboot and what it left
            if time.monotonic() > end:
                raise Failure("the second update never began")
            time.sleep(0.02)
        os.killpg(run.pid, signal.SIGKILL)
        run.communicate()
        if not alive():
            raise Failure("the set-up killed during its update left nothing running: the case shows nothing")

        run = start(hangs=False)
        _, err = run.communicate(timeout=120)
        if run.returncode != 0:
            raise Failure("the next run did not finish the update: %d %r" % (run.returncode, err))
        if [b[:2] for b in boots()] != [["wineboot", "--update"]]:
            raise Failure("the update was not finished by one wineboot --update: %s" % boots())
        if boots()[0][-1] != "alive=0":
            raise Failure("wineboot ran while the cut update's processes still ran: %s" % boots())
        expect_kept(files)
        expect_up_to_date(w, prefix)
    finally:
        if run is not None and run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.communicate()
        for pid in alive():
            os.kill(pid, signal.SIGKILL)


CASES.update({"twice": case_twice, "update": case_update})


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
