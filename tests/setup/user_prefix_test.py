#!/usr/bin/env python3
"""The tests leave the user's Wine prefix (the one `make run` uses) alone.

    user_prefix_test.py BUILD_DIR CASE

Cases:
  guard   tools/user-prefix-guard.py, which tools/run-tests.sh runs the
          tests under, around commands that touch a user's prefix the ways
          a test could (a setting rewritten and put back, the task list
          replaced by a copy of itself, a download grown or removed, a file
          made and removed, the prefix made where there was none): each
          fails the run and is named; reading and copying the prefix do
          not, the command's own exit status comes through, and a prefix
          the user's own Wine program runs in is said to go unchecked
  apart   every road of the harness that starts Wine (CTest's emulator,
          the screen tests' session, the benches) names the tests' prefix,
          beside the user's and never inside it
"""
import getpass, os, shutil, subprocess, sys, tempfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GUARD = os.path.join(TOP, "tools", "user-prefix-guard.py")
ROAMING = os.path.join("drive_c", "users", getpass.getuser(), "AppData", "Roaming", "kestr")
LIST = os.path.join(ROAMING, "mainlisty.dxq")
FILM = os.path.join("drive_c", "KDownload", "film.mp4")


class Failure(Exception):
    pass


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_user_prefix(prefix):
    """What a user keeps in a prefix, where the README says it lands."""
    write(os.path.join(prefix, ".kestr-prefix"), b"3\n")
    write(os.path.join(prefix, "system.reg"), b"WINE REGISTRY Version 2\n[Software\\\\kestr]\n\"a\"=\"1\"\n")
    write(os.path.join(prefix, "user.reg"), b"WINE REGISTRY Version 2\n[Software\\\\Wine\\\\X11 Driver]\n")
    write(os.path.join(prefix, FILM), b"\0\0\0\x20ftypisom" + os.urandom(4096))
    write(os.path.join(prefix, LIST), b"\xff\xfe" + "<$>\r\n<N>film\r\n<&>\r\n".encode("utf-16-le"))
    write(os.path.join(prefix, ROAMING, "mainlist_baky.dxq"), b"\xff\xfe")
    os.makedirs(os.path.join(prefix, "dosdevices"))
    os.symlink("../drive_c", os.path.join(prefix, "dosdevices", "c:"))


def guarded(prefix, script):
    """Runs a shell script under the guard; (exit status, error output)."""
    run = subprocess.run([sys.executable, GUARD, prefix, "--", "sh", "-ec", script],
                         env=dict(os.environ, P=prefix), stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return run.returncode, run.stderr.decode("utf-8", "replace")


# (what a test did, shell script on $P, what the guard must name; None: no change)
TOUCHES = [
    ("read every file and copied the prefix", 'cat $(find "$P" -type f) >/dev/null; cp -a "$P" "$P.copy"', None),
    ("rewrote a setting with one of the same size",
     'sed -i "s/\\"1\\"/\\"2\\"/" "$P/system.reg"', "changed system.reg"),
    ("changed a setting and put it back with its old time",
     'cp -p "$P/system.reg" "$P.old"; echo x >>"$P/system.reg"; cp -p "$P.old" "$P/system.reg"',
     "changed system.reg"),
    ("replaced the task list by a copy of itself", 'cp -p "$P/%s" "$P.list"; mv "$P.list" "$P/%s"' % (LIST, LIST),
     "changed " + LIST),
    ("grew a download", 'echo more >>"$P/%s"' % FILM, "changed " + FILM),
    ("removed a download", 'rm "$P/%s"' % FILM, "removed " + FILM),
    ("made a file in the downloads and removed it", 'touch "$P/drive_c/KDownload/x"; rm "$P/drive_c/KDownload/x"',
     "changed " + os.path.join("drive_c", "KDownload")),
    ("made a settings file", 'echo "[Software]" >"$P/userdef.reg"', "made userdef.reg"),
]


def case_guard(root):
    master = os.path.join(root, "master")
    make_user_prefix(master)
    for what, script, named in TOUCHES:
        prefix = os.path.join(root, "user")
        shutil.rmtree(prefix, ignore_errors=True)
        shutil.copytree(master, prefix, symlinks=True)
        code, err = guarded(prefix, script)
        if named is None and (code != 0 or err):
            raise Failure("a command that %s failed the guard: %d %r" % (what, code, err))
        if named is not None and (code == 0 or named not in err or prefix not in err):
            raise Failure("a command that %s passed the guard, or it did not say what changed: %d %r"
                          % (what, code, err))

    # The command's own failure comes through, changed prefix or not.
    code, err = guarded(prefix, "exit 3")
    if code != 3:
        raise Failure("the command's exit status 3 came out as %d %r" % (code, err))
    code, err = guarded(prefix, 'echo x >>"$P/user.reg"; exit 3')
    if code != 3 or "changed user.reg" not in err:
        raise Failure("a failed command that changed the prefix came out as %d %r" % (code, err))

    # While the user's own Wine program runs there, their changes cannot be
    # told from the tests': the guard says so instead of failing the run.
    env = dict(os.environ, WINEPREFIX=prefix)
    quiet = dict(env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    # The server's output goes away: it would hold a pipe open.
    subprocess.run(["wineserver", "-p"], **quiet)
    try:
        code, err = guarded(prefix, 'echo more >>"$P/%s"' % FILM)
    finally:
        subprocess.run(["wineserver", "-k"], **quiet)
        subprocess.run(["wineserver", "-w"], **quiet)
    if code != 0 or "not checked" not in err:
        raise Failure("a change beside the user's own Wine program was not told apart: %d %r" % (code, err))

    # Where the user has no prefix yet, the tests make none.
    absent = os.path.join(root, "absent")
    code, err = guarded(absent, "true")
    if code != 0 or err:
        raise Failure("a run that made no prefix failed the guard: %d %r" % (code, err))
    code, err = guarded(absent, 'mkdir -p "$P/drive_c"')
    if code == 0 or "made the prefix" not in err:
        raise Failure("a run that made the user's prefix passed the guard: %d %r" % (code, err))


def prefix_given(env, command):
    """The WINEPREFIX a Wine program gets through a road of the harness, with
    a stand-in `wine` on the PATH that prints it."""
    run = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    lines = run.stdout.decode().split()
    if run.returncode != 0 or not lines:
        raise Failure("%s failed: %d %r" % (command, run.returncode, run.stderr[-400:]))
    return lines[-1]


def case_apart(root):
    sys.path.insert(0, os.path.join(TOP, "tests", "screen"))
    import xsession

    stand_ins = os.path.join(root, "bin")
    os.mkdir(stand_ins)
    for name in ("wine", "wineboot", "wineserver", "winepath"):
        with open(os.path.join(stand_ins, name), "w") as f:
            f.write('#!/bin/sh\necho "$WINEPREFIX"\n')
        os.chmod(os.path.join(stand_ins, name), 0o755)
    # The checkout's own prefix, and ones named with and without a slash
    # after them.
    for named in (None, os.path.join(root, "mine"), os.path.join(root, "other") + "/"):
        env = dict(os.environ, PATH=stand_ins + os.pathsep + os.environ["PATH"])
        env.pop("KESTR_WINEPREFIX", None)
        env.pop("WINEPREFIX", None)
        if named:
            env["KESTR_WINEPREFIX"] = named
        # The user's: what `make run` and the set-up without an argument use.
        user = prefix_given(env, ["bash", "-c", '. "$0/tools/wine-env.sh" && wine', TOP])
        if named and user != named.rstrip("/"):
            raise Failure("the user's prefix is %s, not the one named, %s" % (user, named))
        tests = user + "-tests"
        roads = {"CTest's emulator": prefix_given(env, [os.path.join(TOP, "tools", "wine-run"), "x.exe"])}
        if named:
            # A bench sets its prefix up first: only ever a throwaway one here.
            roads["a bench"] = prefix_given(env, ["bash", "-c", 'top="$0"; . "$0/bench/tests-prefix.sh" >/dev/null; wine',
                                                  TOP])
        saved = dict(os.environ)
        try:
            os.environ.clear()
            os.environ.update(env)
            roads["the screen tests' session"] = xsession.wine_environment(TOP)["WINEPREFIX"]
        finally:
            os.environ.clear()
            os.environ.update(saved)
        for road, prefix in roads.items():
            if prefix != tests:
                raise Failure("%s runs Wine in %s, not in the tests' prefix %s beside the user's %s"
                              % (road, prefix, tests, user))


CASES = {"guard": case_guard, "apart": case_apart}


def main():
    root = tempfile.mkdtemp(prefix="kestr-user-prefix-test-")
    try:
        CASES[sys.argv[2]](root)
    except Failure as fault:
        print("FAILED: %s" % fault)
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("%s: ok" % sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
