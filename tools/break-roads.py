#!/usr/bin/env python3
"""Breaks the program's roads one at a time and runs the tests meant to see it.

Not part of `make test`: a developer's tool for finding roads no test guards.

    tools/break-roads.py BREAKS_FILE [--only NAME ...] [--jobs N] [--keep-going]

A breaks file holds blocks like this one (lines starting with '#' outside a
block are comments):

    break: the limiter's wait dropped
    file: engine/DownloadTransfer.cpp
    tests: DownloadTest.*Limit|screen_download
    old:
        if (pause > 0) Sleep(pause);
    new:
        (nothing: the lines are removed)
    end

`old` must occur exactly once in the file (add `nth: K` to choose the K-th of
several, counting from 1). `new` may be empty. `tests` is a CTest regular
expression; `labels: engine` (a CTest label regular expression) instead
of it, or beside it, runs a whole area's tests. Each break is applied in a scratch copy of this checkout (its
own build folder and Wine prefix, outside the checkout, kept between runs so
that only what changed is rebuilt), the build is made, the tests run, and the
file is put back. A break is "caught" when the build succeeded and some test
failed, "survived" when every test passed, "no build" when the build failed.
"""
import argparse, filecmp, hashlib, os, re, shutil, subprocess, sys, time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def parse(path):
    breaks, cur, mode = [], None, None
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if cur is None:
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                if not line.startswith("break:"):
                    sys.exit(f"{path}: expected 'break:', got {line!r}")
                cur = {"name": line[6:].strip(), "old": [], "new": [], "nth": 1}
                mode = None
                continue
            if mode in ("old", "new") and line not in ("new:", "end"):
                cur[mode].append(line)
                continue
            if line == "old:":
                mode = "old"
            elif line == "new:":
                mode = "new"
            elif line == "end":
                if "file" not in cur:
                    sys.exit(f"{path}: break {cur['name']!r} has no file")
                if "tests" not in cur and "labels" not in cur:
                    sys.exit(f"{path}: break {cur['name']!r} has neither tests nor labels")
                cur["old"] = "\n".join(cur["old"]) + "\n"
                cur["new"] = "\n".join(cur["new"]) + "\n" if cur["new"] else ""
                breaks.append(cur)
                cur, mode = None, None
            elif ":" in line:
                key, value = line.split(":", 1)
                key = key.strip()
                if key == "nth":
                    cur["nth"], cur["nth_given"] = int(value), True
                else:
                    cur[key] = value.strip()
            else:
                sys.exit(f"{path}: unexpected line in break {cur['name']!r}: {line!r}")
    if cur is not None:
        sys.exit(f"{path}: break {cur['name']!r} has no 'end'")
    return breaks


def scratch_dir():
    key = hashlib.md5(TOP.encode()).hexdigest()[:8]
    base = os.environ.get("TMPDIR", "/tmp")
    return os.path.join(base, f"kestr-breaks-{key}")


def sync(scratch):
    """Makes the scratch copy's sources this checkout's; only what changed is
    rebuilt."""
    os.makedirs(scratch, exist_ok=True)
    skip = {os.path.join(TOP, "build"), os.path.join(TOP, ".git")}
    seen = set()
    for root, dirs, files in os.walk(TOP):
        dirs[:] = [d for d in dirs if os.path.join(root, d) not in skip]
        rel = os.path.relpath(root, TOP)
        os.makedirs(os.path.join(scratch, rel), exist_ok=True)
        seen.add(os.path.normpath(os.path.join(scratch, rel)))
        for name in files:
            src, dst = os.path.join(root, name), os.path.normpath(os.path.join(scratch, rel, name))
            seen.add(dst)
            # Copied by content, with a new time: an object built from a
            # broken copy is always older than the file put back.
            if not os.path.exists(dst) or not filecmp.cmp(src, dst, shallow=False):
                shutil.copy(src, dst)
    for root, dirs, files in os.walk(scratch, topdown=False):
        if os.path.relpath(root, scratch).split(os.sep)[0] == "build":
            continue
        for name in files + dirs:
            p = os.path.normpath(os.path.join(root, name))
            if p not in seen and os.path.relpath(p, scratch).split(os.sep)[0] != "build":
                shutil.rmtree(p) if os.path.isdir(p) and not os.path.islink(p) else os.remove(p)


def run(cmd, log, cwd=None, timeout=None):
    with open(log, "a") as out:
        out.write(f"\n$ {' '.join(cmd)}\n")
        out.flush()
        try:
            return subprocess.run(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            out.write("(timed out)\n")
            return 124


def build(scratch, jobs, log):
    b = os.path.join(scratch, "build")
    if not os.path.exists(os.path.join(b, "CMakeCache.txt")):
        if run(["cmake", "-S", scratch, "-B", b,
                f"-DCMAKE_TOOLCHAIN_FILE={scratch}/tools/mingw-i686.cmake"], log) != 0:
            return False
    return run(["cmake", "--build", b, "-j", str(jobs)], log) == 0


def selection(b):
    """CTest's arguments for a break's tests: a name pattern, labels, or both
    (a test must then match both)."""
    args = ["-R", b["tests"]] if "tests" in b else []
    return args + (["-L", b["labels"]] if "labels" in b else [])


def failed_tests(log_text):
    return sorted(set(re.findall(r"^\s*\d+ - (\S+) \(", log_text, re.M)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("breaks")
    ap.add_argument("--only", nargs="*", help="names (or parts of names) of the breaks to try")
    ap.add_argument("--jobs", type=int, default=max(2, (os.cpu_count() or 4) // 2))
    ap.add_argument("--baseline", action="store_true",
                    help="first run every break's tests on the unbroken copy")
    args = ap.parse_args()
    breaks = parse(args.breaks)
    if args.only:
        breaks = [b for b in breaks if any(o in b["name"] for o in args.only)]
    scratch = scratch_dir()
    logs = os.path.join(scratch + "-logs")
    os.makedirs(logs, exist_ok=True)
    print(f"scratch copy: {scratch}; logs: {logs}", flush=True)
    sync(scratch)
    env_log = os.path.join(logs, "setup.log")
    if run([os.path.join(scratch, "tools", "wineprefix.sh"), "tests"], env_log) != 0:
        sys.exit(f"the scratch copy's Wine prefix could not be set up: see {env_log}")
    if not build(scratch, args.jobs, env_log):
        sys.exit(f"the unbroken scratch copy does not build: see {env_log}")
    runner = os.path.join(scratch, "tools", "run-tests.sh")
    bdir = os.path.join(scratch, "build")
    if args.baseline:
        log = os.path.join(logs, "baseline.log")
        open(log, "w").close()
        rc = 0
        for sel in sorted({tuple(selection(b)) for b in breaks}):
            rc = rc or run([runner, bdir, str(args.jobs)] + list(sel), log, timeout=3600)
        print(f"baseline: {'passes' if rc == 0 else 'FAILS, see ' + log}", flush=True)
        if rc != 0:
            sys.exit(1)
    results = []
    for i, b in enumerate(breaks, 1):
        path = os.path.join(scratch, b["file"])
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        crlf = "\r\n" in text
        old, new = b["old"], b["new"]
        if crlf:
            old, new = old.replace("\n", "\r\n"), new.replace("\n", "\r\n")
        count = text.count(old)
        if count == 0 or b["nth"] > count or (count > 1 and "nth_given" not in b):
            why = "not found" if count == 0 or b["nth"] > count else f"found {count} times, no nth"
            results.append((b, why, []))
            print(f"[{i}/{len(breaks)}] {b['name']}: old text {why} in {b['file']}", flush=True)
            continue
        at = -1
        for _ in range(b["nth"]):
            at = text.index(old, at + 1)
        broken = text[:at] + new + text[at + len(old):]
        slug = re.sub(r"[^A-Za-z0-9]+", "-", b["name"]).strip("-")[:60]
        log = os.path.join(logs, f"{i:03d}-{slug}.log")
        open(log, "w").close()
        started = time.time()
        try:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(broken)
            if not build(scratch, args.jobs, log):
                outcome, failed = "no build", []
            else:
                # The first failure is enough to tell the break was seen.
                rc = run([runner, bdir, str(args.jobs), "--stop-on-failure"] + selection(b),
                         log, timeout=3600)
                text_log = open(log, encoding="utf-8", errors="replace").read()
                if "No tests were found" in text_log:
                    outcome, failed = "no tests", []
                else:
                    failed = failed_tests(text_log)
                    outcome = "caught" if rc != 0 else "survived"
        finally:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(text)
        note = f" ({count} places, #{b['nth']})" if count > 1 else ""
        print(f"[{i}/{len(breaks)}] {outcome:9s} {b['name']}{note}  "
              f"[{int(time.time() - started)} s] {' '.join(failed[:6])}", flush=True)
        results.append((b, outcome, failed))
    print("\nsummary:")
    for b, outcome, failed in results:
        print(f"  {outcome:9s} {b['name']}  <- {', '.join(failed[:4]) or '-'}")
    # The scratch copy is left unbroken for the next run.
    build(scratch, args.jobs, env_log)
    survived = [r for r in results if r[1] != "caught"]
    sys.exit(1 if survived else 0)


if __name__ == "__main__":
    main()
