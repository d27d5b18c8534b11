#!/usr/bin/env python3
"""How often a click right after the main window first shows goes unheard,
as the screen tests see it.

    bench/early-click.py BUILD_DIR [STARTS] [AT_ONCE] [DELAY]

Starts kestr.exe STARTS times (default 60), AT_ONCE at a time (default 6),
each on its own X display as the screen tests do; clicks the empty task list
DELAY seconds (default 0; a negative DELAY: at random up to its size) after
the main window's buttons are drawn, then, once start-up is long over,
clicks the new-task button and waits for the add-task dialog. A start whose
dialog does not come is counted as
  missed  the window was not where the session found it: a click where it
          really is brings the dialog;
  deaf    the program ignores a click on the button where it really is.
EARLY_CLICK_KEEP=SECONDS leaves a deaf start standing that long for a look.
"""
import os, random, sys, threading, time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "screen"))
from xsession import Failure, Session  # noqa: E402
import screen_test as st  # noqa: E402

lock = threading.Lock()


def opens_add_task(s, main):
    s.click(main, *st.NEW_TASK)
    try:
        s.window(st.ADD_TASK, 15)
        return True
    except Failure:
        return False


def one(build, number, delay):
    s = Session(st.TOP, build, os.path.join(build, "early-click"))
    try:
        try:
            main = st.start(s)
        except Failure as fault:
            return "no-start", str(fault)
        time.sleep(random.uniform(0, -delay) if delay < 0 else delay)
        s.click(main, *st.EMPTY_LIST)
        time.sleep(6)
        if opens_add_task(s, main):
            return "ok", ""
        shot = s.save_shot("unheard-%d" % number)
        now = s.window(st.MAIN)
        note = "found at %r, now %r, screen %s" % (main, now, shot)
        if now.rect() != main.rect() and opens_add_task(s, now):
            return "missed", note
        if os.environ.get("EARLY_CLICK_KEEP"):
            print("KEEP DISPLAY=%s WINEPREFIX=%s" % (s.env["DISPLAY"], s.prefix), flush=True)
            time.sleep(float(os.environ["EARLY_CLICK_KEEP"]))
        return "deaf", note
    finally:
        s.close()


def main():
    build = os.path.abspath(sys.argv[1])
    starts = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    at_once = int(sys.argv[3]) if len(sys.argv) > 3 else 6
    delay = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
    counts = {"ok": 0, "missed": 0, "deaf": 0, "no-start": 0}
    began = time.monotonic()

    def run(number):
        verdict, note = one(build, number, delay)
        with lock:
            counts[verdict] += 1
            if verdict != "ok":
                print("start %d: %s %s" % (number, verdict, note), flush=True)

    with ThreadPoolExecutor(at_once) as pool:
        list(pool.map(run, range(starts)))
    tried = starts - counts["no-start"]
    unheard = counts["missed"] + counts["deaf"]
    print("starts %d: later click unheard %d (%.1f %%): missed %d, deaf %d; did not start %d; %.0f s" % (
        tried, unheard, 100.0 * unheard / max(tried, 1), counts["missed"], counts["deaf"], counts["no-start"],
        time.monotonic() - began))


if __name__ == "__main__":
    main()
