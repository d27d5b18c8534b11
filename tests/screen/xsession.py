"""What the screen tests need of an X display: a private Xvfb, the program
started on it under a throwaway copy of the tests' Wine prefix, the mouse
and keyboard through xdotool, and what the display shows (screenshots read
back as pixels, the stacking order of the top-level windows)."""
import glob, os, re, shutil, subprocess, tempfile, time

WIDTH, HEIGHT = 1280, 800
# The registry keys the program keeps its settings under, as Wine's hive
# files name them (HKLM and HKCU alike).
OUR_KEYS = r"\[(Software|Software\\\\Wow6432Node)\\\\(kestr|quenosoft)(\\\\|\])"


class Failure(Exception):
    pass


def wine_environment(top):
    """The environment the project's scripts give Wine in the tests' own
    prefix (tools/wine-env.sh), never the one `make run` uses."""
    out = subprocess.run(["bash", "-c", 'kestr_prefix_role=tests; . "$0/tools/wine-env.sh" && env -0', top],
                         check=True, capture_output=True).stdout
    return dict(item.split("=", 1) for item in out.decode().split("\0") if "=" in item)


def poll(what, check, timeout=30.0, every=0.2):
    """Calls `check` until it gives something true; Failure after `timeout`."""
    end = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("gave up waiting: " + what)
        time.sleep(every)


class Shot:
    """One screenshot of the whole display, as RGB bytes."""

    def __init__(self, data):
        self.data = data

    def pixel(self, x, y):
        at = 3 * (y * WIDTH + x)
        return self.data[at], self.data[at + 1], self.data[at + 2]

    def pixels(self, rect):
        x0, y0, x1, y1 = rect
        for y in range(max(0, y0), min(HEIGHT, y1)):
            for x in range(max(0, x0), min(WIDTH, x1)):
                yield self.pixel(x, y)

    def dark_count(self, rect):
        """Pixels dark enough to be text."""
        return sum(1 for r, g, b in self.pixels(rect) if r + g + b < 300)

    def ink_count(self, rect):
        """Pixels that are not the white of an empty box: text, selected
        or not."""
        return sum(1 for r, g, b in self.pixels(rect) if r + g + b < 690)

    def green_count(self, rect):
        return sum(1 for r, g, b in self.pixels(rect) if g > r + 50 and g > b + 50)

    def changed_share(self, other, rect):
        """The share of the rectangle's pixels that differ from another shot."""
        x0, y0, x1, y1 = rect
        total = changed = 0
        for y in range(max(0, y0), min(HEIGHT, y1)):
            for x in range(max(0, x0), min(WIDTH, x1)):
                total += 1
                changed += self.pixel(x, y) != other.pixel(x, y)
        return changed / total if total else 0.0


class Window:
    def __init__(self, wid, name, x, y, w, h):
        self.wid, self.name, self.x, self.y, self.w, self.h = wid, name, x, y, w, h

    def rect(self, inset=0):
        return (self.x + inset, self.y + inset, self.x + self.w - inset, self.y + self.h - inset)

    def __repr__(self):
        return "%s %r %dx%d+%d+%d" % (self.wid, self.name, self.w, self.h, self.x, self.y)


class Session:
    """Xvfb, a copy of the prefix and the program, all ended by close()."""

    def __init__(self, top, build, keep_dir):
        self.top, self.build, self.keep_dir = top, build, keep_dir
        self.folder = tempfile.mkdtemp(prefix="kestr-screen-")
        self.xvfb = self.app = None
        self.env = wine_environment(top)
        base = self.env["WINEPREFIX"]
        # The program's data, settings and downloads land in a copy made for
        # this run, which also gets a Wine server of its own: nothing is
        # shared with the tests running beside it.
        self.prefix = os.path.join(self.folder, "prefix")
        subprocess.run(["cp", "-a", base, self.prefix], check=True)
        self._forget_the_program()
        self.env["WINEPREFIX"] = self.prefix
        # The program's own folder is a copy too (it may write beside itself).
        self.exe = os.path.join(self.folder, "kestr.exe")
        shutil.copy2(os.path.join(build, "kestr.exe"), self.exe)
        self.env["KESTR_SERVICE_ROOT"] = "http://127.0.0.1:9"
        self._start_display()

    def _forget_the_program(self):
        """The copy as a first start finds it: no data folder, no settings
        left by earlier runs or tests in the tests' prefix."""
        for folder in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "AppData", "Roaming", "kestr")):
            shutil.rmtree(folder)
        shutil.rmtree(os.path.join(self.prefix, "drive_c", "kestr"), ignore_errors=True)
        for hive in ("system.reg", "user.reg"):
            path = os.path.join(self.prefix, hive)
            with open(path, encoding="utf-8", errors="surrogateescape") as f:
                sections = f.read().split("\n\n")
            kept = [part for part in sections if not re.match(OUR_KEYS, part.lstrip("\n"), re.IGNORECASE)]
            with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write("\n\n".join(kept))

    def _start_display(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT), "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise Failure("Xvfb gave no display")
            number += chunk
        os.close(read)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def drive_c(self, *parts):
        return os.path.join(self.prefix, "drive_c", *parts)

    def store_settings(self, key, values):
        """Writes REG_SZ values under HKEY_LOCAL_MACHINE\\key, as a user's
        earlier run would have left them, before the program starts."""
        path = os.path.join(self.folder, "settings.reg")
        with open(path, "w", encoding="ascii") as f:
            f.write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\%s]\n" % key)
            for name, value in values.items():
                f.write('"%s"="%s"\n' % (name, value))
        self.run("wine", "regedit", "/S", path)

    def start_program(self):
        log = open(os.path.join(self.folder, "wine.log"), "wb")
        self.app = subprocess.Popen(["wine", self.exe], env=self.env,
                                    stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def run(self, *command):
        return subprocess.run(command, env=self.env, check=True, capture_output=True).stdout

    def wine_processes(self):
        """(pid, command line) of each process of this run's Wine prefix."""
        found = []
        mark = ("WINEPREFIX=" + self.prefix).encode()
        for folder in glob.glob("/proc/[0-9]*"):
            try:
                with open(folder + "/environ", "rb") as f:
                    if mark not in f.read().split(b"\0"):
                        continue
                with open(folder + "/cmdline", "rb") as f:
                    command = f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()
            except OSError:
                continue
            found.append((int(folder[len("/proc/"):]), command))
        return found

    # What the display shows -------------------------------------------------

    def shot(self):
        return Shot(self.run("import", "-window", "root", "-depth", "8", "rgb:-"))

    def save_shot(self, name):
        os.makedirs(self.keep_dir, exist_ok=True)
        path = os.path.join(self.keep_dir, name + ".png")
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True)
        return path

    def save_earlier_shot(self, shot, name):
        os.makedirs(self.keep_dir, exist_ok=True)
        path = os.path.join(self.keep_dir, name + ".png")
        subprocess.run(["convert", "-size", "%dx%d" % (WIDTH, HEIGHT), "-depth", "8", "rgb:-", path],
                       input=shot.data, capture_output=True)
        return path

    def stacking(self):
        """The viewable top-level windows, topmost first."""
        listing = self.run("xwininfo", "-root", "-children").decode("utf-8", "replace")
        found = []
        for line in listing.splitlines():
            head = re.match(r'\s*(0x[0-9a-f]+) (?:"(.*?)"|\(has no name\)):', line)
            if not head:
                continue
            # The place is read in the same look as the map state: a window
            # the listing caught still hidden where it was made may be placed
            # and shown by now.
            info = subprocess.run(["xwininfo", "-id", head.group(1)], env=self.env,
                                  capture_output=True).stdout.decode("utf-8", "replace")
            if "IsViewable" not in info:
                continue
            fields = dict(re.findall(r"^\s*(Relative upper-left [XY]|Width|Height):\s*(-?\d+)", info, re.M))
            if len(fields) < 4:
                continue
            w, h = int(fields["Width"]), int(fields["Height"])
            if w <= 1 or h <= 1:
                continue
            x, y = int(fields["Relative upper-left X"]), int(fields["Relative upper-left Y"])
            found.append(Window(head.group(1), head.group(2) or "", x, y, w, h))
        return found

    def window(self, name, timeout=30.0):
        """Waits for a viewable top-level window of that caption, in the same
        place and size in two looks in a row (a window is moved and sized
        into place as it first shows)."""
        last = [None]

        def steady():
            now = next((w for w in self.stacking() if w.name == name), None)
            before, last[0] = last[0], now
            if now and before and (now.wid, now.rect()) == (before.wid, before.rect()):
                return now
            return None

        return poll("a window named " + name, steady, timeout)

    def gone(self, window, timeout=15.0):
        poll(window.name + " to close",
             lambda: all(w.wid != window.wid for w in self.stacking()), timeout)

    def in_front_of(self, upper, lower):
        """True when `upper` is stacked above `lower` on the display."""
        order = [w.wid for w in self.stacking()]
        return upper.wid in order and lower.wid in order and order.index(upper.wid) < order.index(lower.wid)

    # The mouse and the keyboard -----------------------------------------

    def click(self, window, x, y):
        """Clicks at a point given from the window's top-left corner."""
        self.run("xdotool", "mousemove", "--sync", str(window.x + x), str(window.y + y))
        self.run("xdotool", "click", "1")

    def right_click(self, window, x, y):
        self.run("xdotool", "mousemove", "--sync", str(window.x + x), str(window.y + y))
        self.run("xdotool", "click", "3")

    def double_click(self, window, x, y):
        self.run("xdotool", "mousemove", "--sync", str(window.x + x), str(window.y + y))
        self.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")

    def keys(self, *names):
        self.run("xdotool", "key", "--delay", "40", *names)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "30", text)

    # The end ---------------------------------------------------------------

    def close(self):
        # Only this run's own Wine server, display and folder.
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        for process in (self.app, self.xvfb):
            if process and process.poll() is None:
                process.kill()
                process.wait(10)
        shutil.rmtree(self.folder, ignore_errors=True)
