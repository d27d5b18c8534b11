#!/usr/bin/env python3
"""Uses kestr.exe as a person would, on an X display of its own, and checks
what the display shows.

    screen_test.py BUILD_DIR SCENARIO

Scenarios:
  download  a task added from a DirIzaz page served here: the format chosen
            in the resolution dialog found on the screen, the row in the
            downloaded list, the file as served; then the shutdown window
            shown and cancelled
  dialogs   a page without a player: the message box in front; the
            speed-limit box shows its value; the proxy dialog stays in
            front when the main window is clicked, and closes
  looks     the update question, asked by the check that starts by itself
            after the start, skinned as the main window; rows selected
            from the select-all button show clearly; the add-task dialog's
            buttons drawn with dark text
  again     windows used a second time: the add-task dialog opened again
            is empty; Enter in the resolution dialog, right after it
            shows, starts the download (and opens nothing else)
  frame     a stored proxy shows in the proxy dialog; the system menu
            opens on each of three right clicks on the caption; the status
            bar shows no size grip while maximised, one once restored
  keyboard  after the add-task dialog closes on Escape, after the
            resolution dialog's Escape and its 开始下载, after a re-parse
            and after the box telling of missing tools, the main window is
            active again and the next key acts on it
  log       the message log opened after five downloads shows its newest
            line
  icons     the add-task and resolution dialogs and the exit question show
            the program's icon in their captions, as the proxy dialog does
  proxyport a port that is no port saved in the proxy dialog: its message
            in front of the dialog, which stays open; the stored port kept
  cause     the add-task failure box for a missing page and for a page
            without a player: the same text, and one line of cause that
            differs; the missing page asked for once; a server whose
            reason phrase breaks its line adds no line to the box
  start     an old run's lt.dxq beside the program is gone once the main
            window shows, the data folder and its pilolist folder made; a
            second start while the first runs brings the first forward,
            ends and leaves a new lt.dxq where it is
  damaged   a damaged list file told at the start, in a box under the
            title the program starts with (two blanks before the version)
  tray      the icon's menu, opened while the main window shows, takes the
            keys; the main window sent to the notification area: its
            balloon goes when the icon's menu opens; the menu takes the keys
            and closes on Escape and on a click elsewhere; 显示主界面 chosen
            from the keyboard brings the window back
  trayback  Wine's desktop process, which holds the notification area,
            ended while the main window is in it: the window comes back
            minimised at the display's foot, where a click brings it back;
            minimised again, it waits there too; the desktop process
            started again: the icon is in its notification area again, the
            window goes there and the icon's menu brings it back
  settings  the tasks at once typed, a speed limit chosen and the window
            sized with the mouse, then the program killed: the registry
            holds what was changed
  buried    the add-task dialog left open while the proxy dialog opens and
            closes stays in front when the main window is clicked; 新建任务
            brings it forward, the address typed kept and the keys going on
            into it; 取消 closes it for good. The proxy dialog, the
            converter and the merger stay in front of the main window
            clicked twice, and come forward with the keys when opened
            again; so does the resolution dialog. Sent to the notification area and brought back with a
            dialog open, the main window is no stay-on-top window

Points are taken from each window's top-left corner on the display (the
windows' layouts place the controls there). On a failure the screen is saved
to BUILD_DIR/screen-failures/SCENARIO.png.
"""
import glob, json, os, re, shutil, signal, socket, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import HEIGHT, WIDTH, Failure, Session, poll  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAIN = "岚鹊 Dirizaz v0.4.7 正式版"
# The application's title until the main window's start-up names it.
START_TITLE = "岚鹊 Dirizaz  v0.4.7 正式版"
ADD_TASK = "添加新任务"
RESOLUTION = "请选择分辨率"
PROXY = "代理设置"
SHUTDOWN = "岚鹊自动关机"
PARSE_FAILED = "解析失败"

# The main window, before "显示更多设置" opens the settings band.
NEW_TASK = (53, 51)
PROXY_BUTTON = (581, 51)
MORE_SETTINGS = (183, 85)
DOWNLOADED_TAB = (93, 118)
FIRST_ROW = (10, 150, 880, 168)
EMPTY_LIST = (100, 450)
BUTTON_ROW = (12, 40, 620, 62)
# The main window with the settings band open.
SETTINGS_LABEL = (12, 116, 100, 134)
SPEED_BOX_TEXT = (237, 116, 300, 134)
SHUTDOWN_CHECK = (19, 156)
# The add-task dialog.
ADDRESS_EDIT = (265, 56)
FOLDER_BOX = (223, 92)
FOLDER_BOX_TEXT = (97, 84, 418, 101)
ADD_TASK_LABELS = (15, 45, 80, 105)
ADD_TASK_OK = (367, 267)
ADD_TASK_CANCEL = (463, 267)
# The typed address, right of where the caret of an empty box stands.
ADDRESS_TEXT = (110, 48, 330, 64)
# The resolution dialog.
FORMAT_BOX = (223, 116)
FORMAT_BOX_TEXT = (21, 108, 400, 125)
RESOLUTION_START_TEXT = (340, 145, 420, 165)
START_DOWNLOAD = (377, 155)
# The shutdown window and the proxy dialog.
CANCEL_SHUTDOWN = (153, 127)
PROXY_CLOSE = (174, 243)
PROXY_BUTTONS = (24, 236, 330, 252)
PROXY_SERVER_TEXT = (118, 80, 250, 96)
PROXY_PORT_EDIT = (150, 120)
PROXY_PORT_TEXT = (118, 112, 186, 128)
PROXY_SAVE = (69, 243)
# The main window's caption, away from its buttons.
CAPTION = (300, 12)

# A watch page as the site writes it, offering two formats; the second
# (640x360) is the one chosen.
PAGE = ('<html><head><title>DirIzaz - Screen test</title></head><body><script>var a = {"fmt_list": '
        '"22\\/1280x720\\/9\\/0\\/115,18\\/640x360\\/9\\/0\\/115", "url_encoded_fmt_stream_map": '
        '"url=http%3A%2F%2F127.0.0.1%3A{port}%2Fhd.mp4%3Fv%3D1\\u0026quality=hd720\\u0026sig=S1,'
        'url=http%3A%2F%2F127.0.0.1%3A{port}%2Fsd.mp4%3Fv%3D1\\u0026quality=medium\\u0026sig=S2"};'
        '</script></body></html>')
MP4_HEAD = b"\0\0\0\x20ftypisom\0\0\x02\0"


def rel(window, rect):
    x0, y0, x1, y1 = rect
    return (window.x + x0, window.y + y0, window.x + x1, window.y + y1)


def drawn(s, window, rect, what, timeout=20.0):
    """The first screenshot in which text shows in the rectangle."""
    return poll(what + " drawn", lambda: (lambda shot: shot if shot.dark_count(rel(window, rect)) >= 20 else None)(
        s.shot()), timeout)


def shows_text(s, window, rect, what, first):
    """Text in a box, from the first screenshot of its window on, with no
    click in between (a short grace for the paint to finish)."""
    if first.dark_count(rel(window, rect)) >= 20:
        return
    poll(what + " showing its value", lambda: s.shot().dark_count(rel(window, rect)) >= 20, 2.0)


def in_front(s, dialog, main, under):
    """The dialog above the main window in the stacking order, and its
    pixels where `under` (a shot without it) showed the main window."""
    if not s.in_front_of(dialog, main):
        raise Failure("%s is not above the main window: %s" % (dialog.name, s.stacking()))
    last = [0.0]

    def seen():
        last[0] = s.shot().changed_share(under, dialog.rect(4))
        return last[0] > 0.5

    try:
        poll(dialog.name + " seen in front", seen, 10.0)
    except Failure:
        raise Failure("%s seen in front: only %.0f%% of its pixels show (the screen before: %s)" % (
            dialog.name, 100 * last[0], s.save_earlier_shot(under, "before-" + dialog.name)))


def closed(s, dialog, under):
    """The dialog gone from the display, the main window seen again."""
    s.gone(dialog)
    poll(dialog.name + " gone from the screen", lambda: s.shot().changed_share(under, dialog.rect(4)) < 0.1, 10.0)


def start(s):
    s.start_program()
    main = s.window(MAIN, 120)
    drawn(s, main, BUTTON_ROW, "the main window's buttons", 60)
    # The scenarios click at once: a program that does not yet heed the
    # mouse right after its window shows fails them.
    return main


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def serve(root, *options, script=None):
    """The test server on the folder, with further options; `script` its
    scripted routes."""
    port = free_port()
    command = [sys.executable, os.path.join(TOP, "tests", "servers", "httpserver.py"), "--port", str(port),
               "--root", root, *options]
    if script:
        with open(os.path.join(root, "script.json"), "w") as f:
            json.dump({"routes": script}, f)
        command += ["--script", os.path.join(root, "script.json")]
    server = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def answers():
        try:
            socket.create_connection(("127.0.0.1", port), 1).close()
            return True
        except OSError:
            return False

    poll("the page server", answers, 10)
    return server, port


def with_page_server(www, run, script=None):
    """Serves the folder, the DirIzaz watch page at /watch, while run(port)
    goes; the server ends with it."""
    server, port = serve(www, script=script)
    try:
        with open(os.path.join(www, "watch"), "w") as f:
            f.write(PAGE.replace("{port}", str(port)))
        run(port)
    finally:
        server.kill()
        server.wait()


def scenario_download(s, www):
    media = MP4_HEAD + os.urandom(300000)
    with open(os.path.join(www, "sd.mp4"), "wb") as f:
        f.write(media)
    with open(os.path.join(www, "hd.mp4"), "wb") as f:
        f.write(MP4_HEAD + b"the other format")
    server, port = serve(www)
    try:
        with open(os.path.join(www, "watch"), "w") as f:
            f.write(PAGE.replace("{port}", str(port)))
        main = start(s)
        alone = s.shot()

        s.click(main, *NEW_TASK)
        add = s.window(ADD_TASK)
        in_front(s, add, main, alone)
        first = drawn(s, add, ADD_TASK_LABELS, "the add-task dialog")
        shows_text(s, add, FOLDER_BOX_TEXT, "the folder box", first)
        # A click on the main window leaves the dialog in front.
        s.click(main, *EMPTY_LIST)
        time.sleep(0.5)
        in_front(s, add, main, alone)

        add_from_page(s, add, port)

        res = s.window(RESOLUTION, 60)
        in_front(s, res, main, alone)
        first = drawn(s, res, RESOLUTION_START_TEXT, "the resolution dialog")
        shows_text(s, res, FORMAT_BOX_TEXT, "the format box", first)
        s.click(res, *FORMAT_BOX)
        drop = poll("the format list", lambda: next(
            (w for w in s.stacking()[:1] if w.name == "" and w.y >= res.y), None), 10)
        s.click(drop, drop.w // 2, drop.h * 3 // 4)  # the second of two lines
        s.gone(drop)
        poll("the chosen format shown", lambda: s.shot().changed_share(first, rel(res, FORMAT_BOX_TEXT)) > 0.02, 5)
        s.click(res, *START_DOWNLOAD)
        s.gone(res)

        s.click(main, *DOWNLOADED_TAB)

        def row_listed():
            shot = s.shot()
            return shot.dark_count(rel(main, FIRST_ROW)) >= 100 and shot.green_count(rel(main, FIRST_ROW)) >= 5

        poll("the row in the downloaded list", row_listed, 60)
        files = glob.glob(s.drive_c("screen-test", "*.mp4"))
        if len(files) != 1:
            raise Failure("downloaded files: %s" % os.listdir(s.drive_c("screen-test")))
        with open(files[0], "rb") as f:
            if f.read() != media:
                raise Failure("the downloaded file differs from the one served")

        # All downloads done: ticking the shutdown box starts the countdown.
        s.click(main, *MORE_SETTINGS)
        drawn(s, main, SETTINGS_LABEL, "the settings band")
        under = s.shot()
        s.click(main, *SHUTDOWN_CHECK)
        shutdown = s.window(SHUTDOWN, 20)
        in_front(s, shutdown, main, under)
        s.click(shutdown, *CANCEL_SHUTDOWN)
        closed(s, shutdown, under)
    finally:
        server.kill()
        server.wait()


def scenario_dialogs(s, www):
    with open(os.path.join(www, "watch"), "w") as f:
        f.write("<html>no player</html>")
    server, port = serve(www)
    try:
        dialogs(s, port)
    finally:
        server.kill()
        server.wait()


def dialogs(s, port):
    main = start(s)
    alone = s.shot()

    # A page without a player: the message box says so, in front.
    s.click(main, *NEW_TASK)
    add = s.window(ADD_TASK)
    drawn(s, add, ADD_TASK_LABELS, "the add-task dialog")
    s.click(add, *ADDRESS_EDIT)
    s.type("http://127.0.0.1:%d/watch?v=none" % port)
    s.click(add, *ADD_TASK_OK)
    box = s.window(PARSE_FAILED, 60)
    in_front(s, box, main, alone)
    s.keys("Return")
    closed(s, box, alone)

    s.click(main, *MORE_SETTINGS)
    first = drawn(s, main, SETTINGS_LABEL, "the settings band")
    shows_text(s, main, SPEED_BOX_TEXT, "the speed-limit box", first)

    under = s.shot()
    s.click(main, *PROXY_BUTTON)
    proxy = s.window(PROXY)
    in_front(s, proxy, main, under)
    s.click(main, *EMPTY_LIST)
    time.sleep(0.5)
    in_front(s, proxy, main, under)
    s.click(proxy, *PROXY_CLOSE)
    closed(s, proxy, under)


# The main window's select-all button and the first rows of the list.
SELECT_ALL = (39, 85)
ROWS = (10, 150, 880, 200)
# The add-task dialog's 清空 and 浏览 buttons.
CLEAR_BUTTON = (450, 48, 500, 66)
BROWSE_BUTTON = (450, 84, 500, 102)
UPDATE_PROMPT = "岚鹊Dirizaz专用下载器"


def task_list(s, names, page="", media="http://127.0.0.1:9"):
    """A task list file as the program leaves it, for the first start; with
    a page, tasks added from that DirIzaz page in its first format. Each
    task's media is its name + ".flv" at the media address."""
    roaming = [p for p in glob.glob(s.drive_c("users", "*", "AppData", "Roaming")) if "/Public/" not in p]
    folder = os.path.join(roaming[0], "kestr")
    os.makedirs(folder, exist_ok=True)
    lines = []
    for name in names:
        lines += ["<$>", "<N>" + name, "<P>screen", "<F>", "<A>", "<S>C:\\screen-test\\", "<R>", "<T>", "<X>" + ("0" if page else ""), "<B>" + page,
                  "<DF>", "<I>", "<U>%s/%s.flv" % (media, name), "<C>", "<US>", "<UE>", "<SUF>", "<COM>",
                  "<BOM>" + ("未处理" if page else ""), "<IDF>0", "<ARF>0", "<EXPLODE>", "<EXPLODEID>0", "<&>"]
    for file in ("mainlisty.dxq", "mainlist_baky.dxq"):
        with open(os.path.join(folder, file), "wb") as f:
            f.write(b"\xff\xfe" + "".join(line + "\r\n" for line in lines).encode("utf-16-le"))


def brightness(pixel):
    return sum(pixel) / 3


def background(shot, rect):
    """The commonest colour of a rectangle."""
    counts = {}
    for p in shot.pixels(rect):
        counts[p] = counts.get(p, 0) + 1
    return max(counts, key=counts.get)


def scenario_looks(s, www):
    os.makedirs(os.path.join(www, "mistjay_update"))
    with open(os.path.join(www, "mistjay_update", "dirizaz_update.ini"), "w") as f:
        f.write("130401\r\n")
    server, port = serve(www)
    try:
        s.env["KESTR_SERVICE_ROOT"] = "http://127.0.0.1:%d" % port
        task_list(s, ["first", "second"])
        looks(s)
    finally:
        server.kill()
        server.wait()


def looks(s):
    main = start(s)
    # The update question, asked from the update check's thread, is dressed
    # by the skin as the main window is: its caption bar of the same light
    # shade (the system's own is a dark one).
    prompt = s.window(UPDATE_PROMPT, 30)
    shot = s.shot()
    main_caption = background(shot, (main.x + 200, main.y + 3, main.x + 600, main.y + 20))
    prompt_caption = background(shot, (prompt.x + 60, prompt.y + 3, prompt.x + prompt.w - 60, prompt.y + 20))
    if max(abs(a - b) for a, b in zip(prompt_caption, main_caption)) > 16:
        raise Failure("the update question is not skinned: caption %s, the main window's %s" % (
            prompt_caption, main_caption))
    s.keys("Return")  # 否, the default
    s.gone(prompt)

    # Select all from the button: the list has no focus, its rows must
    # still show clearly as selected.
    poll("the rows listed", lambda: s.shot().dark_count(rel(main, ROWS)) >= 100, 30)
    before = s.shot()
    unselected = background(before, rel(main, ROWS))
    s.click(main, *SELECT_ALL)

    def selected():
        now = background(s.shot(), rel(main, ROWS))
        return now if abs(brightness(now) - brightness(unselected)) >= 60 else None

    try:
        poll("the selected rows shown", selected, 5)
    except Failure:
        raise Failure("the selection does not show: rows %s, as before %s" % (
            background(s.shot(), rel(main, ROWS)), unselected))

    # The add-task dialog's buttons are drawn as working ones: solid dark
    # text, not a few dark pixels in thin grey strokes.
    s.click(main, *NEW_TASK)
    add = s.window(ADD_TASK)
    drawn(s, add, ADD_TASK_LABELS, "the add-task dialog")
    shot = s.shot()
    for name, rect in (("清空", CLEAR_BUTTON), ("浏览", BROWSE_BUTTON)):
        dark = shot.dark_count(rel(add, rect))
        if dark < 40:
            raise Failure("the %s button's text is grey (%d dark pixels)" % (name, dark))


def running(name):
    """Whether a process whose command name begins with NAME runs."""
    for comm in glob.glob("/proc/[0-9]*/comm"):
        try:
            with open(comm) as f:
                if f.read().startswith(name):
                    return True
        except OSError:
            pass
    return False


def scenario_leftover(s, www):
    # An RTMP tool left running by an earlier run (a stand-in under its name)
    # is ended once the program's main window has shown, not before: looking
    # for it must not hold up the first screen.
    tool = os.path.join(s.folder, "kestr_downtool.exe")
    shutil.copy2(os.path.join(s.build, "tests", "left_tool.exe"), tool)
    left = subprocess.Popen(["wine", tool], env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL)
    try:
        poll("the left tool running", lambda: running("kestr_downtool"), 30)
        start(s)
        poll("the left tool ended", lambda: left.poll() is not None, 15)
        if not os.path.exists(tool + ".saw"):
            raise Failure("the left tool was ended before the main window showed")
    finally:
        if left.poll() is None:
            left.kill()
            left.wait()


def scenario_again(s, www):
    media = MP4_HEAD + os.urandom(200000)
    with open(os.path.join(www, "hd.mp4"), "wb") as f:
        f.write(media)
    with open(os.path.join(www, "sd.mp4"), "wb") as f:
        f.write(MP4_HEAD + b"the other format")
    server, port = serve(www)
    try:
        with open(os.path.join(www, "watch"), "w") as f:
            f.write(PAGE.replace("{port}", str(port)))
        again(s, port, media)
    finally:
        server.kill()
        server.wait()


def add_from_page(s, add, port):
    """The served watch page typed into the add-task dialog, the folder
    C:\\screen-test\\, and OK."""
    s.click(add, *ADDRESS_EDIT)
    s.type("http://127.0.0.1:%d/watch?v=abc" % port)
    s.click(add, *FOLDER_BOX)
    s.keys("End", "shift+Home")
    s.type("C:\\screen-test\\")
    s.click(add, *ADD_TASK_OK)


def open_add_task(s, main):
    s.click(main, *NEW_TASK)
    add = s.window(ADD_TASK)
    drawn(s, add, ADD_TASK_LABELS, "the add-task dialog")
    return add


def again(s, port, media):
    main = start(s)
    address = "http://127.0.0.1:%d/watch?v=abc" % port

    # An address typed and the dialog cancelled: opened again, it is empty.
    add = open_add_task(s, main)
    s.click(add, *ADDRESS_EDIT)
    s.type(address)
    poll("the typed address shown", lambda: s.shot().dark_count(rel(add, ADDRESS_TEXT)) >= 20, 5)
    s.click(add, *ADD_TASK_CANCEL)
    s.gone(add)
    add = open_add_task(s, main)
    time.sleep(1.0)
    if s.shot().ink_count(rel(add, ADDRESS_TEXT)) >= 20:
        raise Failure("the add-task dialog opened again still shows the address typed before")

    s.click(add, *ADDRESS_EDIT)
    s.type(address)
    s.click(add, *FOLDER_BOX)
    s.keys("End", "shift+Home")
    s.type("C:\\screen-test\\")
    s.click(add, *ADD_TASK_OK)

    # Enter, with no click on the dialog first, chooses the first format.
    res = s.window(RESOLUTION, 60)
    drawn(s, res, RESOLUTION_START_TEXT, "the resolution dialog")
    s.keys("Return")
    s.gone(res)
    time.sleep(1.0)
    if any(w.name == ADD_TASK for w in s.stacking()):
        raise Failure("Enter opened the add-task dialog again instead of starting the download")

    def downloaded():
        files = glob.glob(s.drive_c("screen-test", "*.mp4"))
        return files if files and os.path.getsize(files[0]) == len(media) else None

    files = poll("the first format downloaded", downloaded, 60)
    with open(files[0], "rb") as f:
        if f.read() != media:
            raise Failure("the downloaded file is not the first format as served")


def scenario_frame(s, www):
    s.store_settings(r"Software\quenosoft\dirizazProxy", {
        "Proxy": "10.9.8.7", "ProxyPort": "3128", "ProxyUsername": "", "ProxyPassword": "",
        "useProxy": "true", "socks5": "false"})
    main = start(s)

    # The stored proxy in the proxy dialog.
    under = s.shot()
    s.click(main, *PROXY_BUTTON)
    proxy = s.window(PROXY)
    first = drawn(s, proxy, PROXY_BUTTONS, "the proxy dialog")
    shows_text(s, proxy, PROXY_SERVER_TEXT, "the proxy server box", first)
    s.click(proxy, *PROXY_CLOSE)
    closed(s, proxy, under)

    # The system menu, each time the caption is right-clicked.
    for n in (1, 2, 3):
        s.right_click(main, *CAPTION)
        menu = poll("the system menu, opening %d" % n, lambda: next(
            (w for w in s.stacking()[:1] if w.name == "" and w.h > 60), None), 10)
        s.keys("Escape")
        s.gone(menu)
        time.sleep(0.8)  # past the double-click time

    # The size grip: none while maximised (the window cannot be sized from
    # its corner), one again once restored.
    first = s.shot()
    grip = grip_pattern(first, main)
    face = background(first, corner_box(main))
    for step, expected in (("maximised", 0), ("restored", 1)):
        s.double_click(main, *CAPTION)
        main = poll("the main window " + step, lambda: (lambda w: w if w and w.w != main.w else None)(
            s.window(MAIN)), 10)
        time.sleep(1.0)
        shot = s.shot()
        found = grips(shot, main, grip)
        if background(shot, corner_box(main)) != face:
            raise Failure("the status bar is not drawn in its corner once %s (screen: %s)" % (
                step, s.save_earlier_shot(shot, "corner-" + step)))
        if found != expected:
            raise Failure("%d size grips in the status bar once %s, not %d (screen: %s)" % (
                found, step, expected, s.save_earlier_shot(shot, "grips-" + step)))


def scenario_proxyport(s, www):
    key = r"Software\quenosoft\dirizazProxy"
    s.store_settings(key, {"Proxy": "10.9.8.7", "ProxyPort": "3128", "ProxyUsername": "", "ProxyPassword": "",
                           "useProxy": "true", "socks5": "false"})
    main = start(s)
    s.click(main, *PROXY_BUTTON)
    proxy = s.window(PROXY)
    first = drawn(s, proxy, PROXY_BUTTONS, "the proxy dialog")
    shows_text(s, proxy, PROXY_PORT_TEXT, "the port box", first)

    s.click(proxy, *PROXY_PORT_EDIT)
    s.keys("End", "shift+Home")
    s.type("abc")
    poll("the typed port shown", lambda: s.shot().changed_share(first, rel(proxy, PROXY_PORT_TEXT)) > 0.02, 5)
    under = s.shot()
    s.click(proxy, *PROXY_SAVE)
    # The message box shares the dialog's caption.
    found = poll("the port's message", lambda: next(
        (w for w in s.stacking() if w.name == PROXY and w.wid != proxy.wid), None), 20)
    time.sleep(0.5)  # placed as it first shows
    box = next((w for w in s.stacking() if w.wid == found.wid), found)
    in_front(s, box, proxy, under)
    s.keys("Return")
    s.gone(box)
    time.sleep(0.5)
    if all(w.wid != proxy.wid for w in s.stacking()):
        raise Failure("the proxy dialog closed on a refused port")
    stored = s.run("wine", "reg", "query", "HKLM\\" + key, "/v", "ProxyPort").decode("utf-8", "replace")
    if "3128" not in stored or "abc" in stored:
        raise Failure("the stored port: %s" % stored.strip())


FRAME = 4  # the main window's frame, right and bottom
CORNER = 30  # the status bar's bottom-right corner, where its size grip is


def bottom_right(main):
    return min(main.x + main.w - FRAME, WIDTH), min(main.y + main.h - FRAME, HEIGHT)


def corner_box(main):
    x1, y1 = bottom_right(main)
    return (x1 - CORNER, y1 - CORNER, x1, y1)


def grip_pattern(shot, main):
    """The size grip as a fresh window shows it: what lies in the box
    around the darkest pixels of the status bar's corner, darkest first."""
    x1, y1 = bottom_right(main)
    corner = [(x, y) for y in range(y1 - CORNER, y1) for x in range(x1 - CORNER, x1)]
    darkest = min(sum(shot.pixel(x, y)) for x, y in corner)
    dots = [(x, y) for x, y in corner if sum(shot.pixel(x, y)) == darkest]
    left, top = min(x for x, _ in dots), min(y for _, y in dots)
    right, bottom = max(x for x, _ in dots) + 1, max(y for _, y in dots) + 1
    pattern = [(x - left, y - top, shot.pixel(x, y)) for y in range(top, bottom) for x in range(left, right)]
    return sorted(pattern, key=lambda p: sum(p[2]))


def grips(shot, main, pattern):
    """How often the grip stands along the bottom of the status bar."""
    w = max(dx for dx, _, _ in pattern) + 1
    h = max(dy for _, dy, _ in pattern) + 1
    x1, y1 = bottom_right(main)
    return sum(1 for y in range(y1 - CORNER, y1 - h + 1) for x in range(max(main.x, 0), x1 - w + 1)
               if all(shot.pixel(x + dx, y + dy) == p for dx, dy, p in pattern))


# The main window's caption text, drawn dark only while it is active.
CAPTION_TEXT = (30, 2, 240, 24)
ROW_POINT = (200, 159)  # within the first row, away from its box
SECOND_ROW = (10, 172, 880, 186)
CONVERTER = (300, 85)
REPARSE = "重新解析"
TOOLS_MISSING = "升级失败"


def keys_on_main(s, main, after):
    """The main window active again once `after` is gone: the display's
    keyboard focus on it and its caption drawn as an active one's."""
    seen = [None, 0]

    def active():
        seen[0] = int(s.run("xdotool", "getwindowfocus").decode().strip())
        seen[1] = s.shot().dark_count(rel(main, CAPTION_TEXT))
        return seen[0] == int(main.wid, 16) and seen[1] >= 20

    try:
        poll("the main window active after " + after, active, 5)
    except Failure:
        raise Failure("after %s the keyboard is not on the main window: the display's focus is on %#x, its "
                      "caption has %d dark pixels" % (after, seen[0], seen[1]))


def scenario_keyboard(s, www):
    with open(os.path.join(www, "hd.mp4"), "wb") as f:
        f.write(MP4_HEAD + b"a short film")

    def run(port):
        task_list(s, ["first", "second"], "http://127.0.0.1:%d/slow" % port)
        keyboard(s, port)

    # The re-parse window shows while the page is read: slowly enough to be seen.
    with_page_server(www, run, {"/slow": [{"sleep": 3}, {"send": "HTTP/1.0 200 OK\r\n\r\nno player"}]})


def keyboard(s, port):
    main = start(s)

    # Escape closes the dialog; Enter then presses the main window's button
    # that had the focus, 新建任务, and the dialog opens again.
    add = open_add_task(s, main)
    s.keys("Escape")
    s.gone(add)
    keys_on_main(s, main, "the add-task dialog closed on Escape")
    s.keys("Return")
    add = s.window(ADD_TASK, 10)

    # Escape in the resolution dialog is 取消: it goes, the keys are the
    # main window's again, and Enter opens the add-task dialog.
    add_from_page(s, add, port)
    res = s.window(RESOLUTION, 60)
    drawn(s, res, RESOLUTION_START_TEXT, "the resolution dialog")
    s.keys("Escape")
    s.gone(res)
    keys_on_main(s, main, "the resolution dialog closed on Escape")
    s.keys("Return")
    add = s.window(ADD_TASK, 10)

    add_from_page(s, add, port)
    res = s.window(RESOLUTION, 60)
    drawn(s, res, RESOLUTION_START_TEXT, "the resolution dialog")
    s.click(res, *START_DOWNLOAD)
    s.gone(res)
    keys_on_main(s, main, "开始下载")
    s.keys("Return")
    add = s.window(ADD_TASK, 10)
    s.keys("Escape")
    s.gone(add)

    # A re-parse of the first row, from its menu; then Ctrl+A selects every
    # row, the second too.
    s.click(main, *ROW_POINT)
    s.right_click(main, *ROW_POINT)
    menu = poll("the list's menu", lambda: next((w for w in s.stacking()[:1] if w.name == "" and w.h > 60), None), 10)
    s.keys("Down", "Down", "Down", "Down", "Return")  # 开始下载, 暂停下载, 重新下载, 重新解析
    s.gone(menu)
    s.gone(s.window(REPARSE, 10), 30)
    keys_on_main(s, main, "the re-parse")
    unselected = background(s.shot(), rel(main, SECOND_ROW))
    s.keys("ctrl+a")
    poll("the second row selected by Ctrl+A",
         lambda: abs(brightness(background(s.shot(), rel(main, SECOND_ROW))) - brightness(unselected)) >= 60, 5)

    # The converter's tools cannot be fetched: the box says so; Enter then
    # presses the converter's button again.
    s.click(main, *CONVERTER)
    box = s.window(TOOLS_MISSING, 60)
    s.keys("Return")
    s.gone(box)
    keys_on_main(s, main, "the box telling of missing tools")
    s.keys("Return")
    s.window(TOOLS_MISSING, 60)


# The message log, shown by 显示消息 below the task list; its lowest row.
SHOW_LOG = (50, 572)
LOG_LAST_ROW = (90, 539, 860, 552)
START_ALL = (140, 51)
SUCCESS_ROW = (231, 245, 254)  # the background of a 下载成功 line


def scenario_log(s, www):
    names = ["one", "two", "three", "four", "five"]
    for name in names:
        with open(os.path.join(www, name + ".flv"), "wb") as f:
            f.write(MP4_HEAD + os.urandom(2000))
    with_page_server(www, lambda port: (task_list(s, names, media="http://127.0.0.1:%d" % port), log(s)))


def log(s):
    main = start(s)
    # Five downloads log 开始下载 and then 下载成功 each, below the four
    # lines of the start, while the log is hidden.
    poll("the rows listed", lambda: s.shot().dark_count(rel(main, FIRST_ROW)) >= 100, 30)
    s.click(main, *START_ALL)
    poll("the downloads done", lambda: s.shot().dark_count(rel(main, FIRST_ROW)) < 20, 60)
    time.sleep(1.0)
    s.click(main, *SHOW_LOG)

    def newest_shown():
        return background(s.shot(), rel(main, LOG_LAST_ROW)) == SUCCESS_ROW

    try:
        poll("the newest line at the bottom of the log", newest_shown, 5)
    except Failure:
        raise Failure("the log's lowest row is not a 下载成功 line: its colour %s" % (
            background(s.shot(), rel(main, LOG_LAST_ROW)),))


# Where a caption shows the program's icon, from the window's top-left corner.
CAPTION_ICON = (8, 7, 24, 23)
EXIT_QUESTION = "退出"


def icon_pixels(s, window):
    return list(s.shot().pixels(rel(window, CAPTION_ICON)))


def scenario_icons(s, www):
    with_page_server(www, lambda port: icons(s, port))


def icons(s, port):
    main = start(s)
    s.click(main, *PROXY_BUTTON)
    proxy = s.window(PROXY)
    drawn(s, proxy, PROXY_BUTTONS, "the proxy dialog")
    icon = icon_pixels(s, proxy)
    s.click(proxy, *PROXY_CLOSE)
    s.gone(proxy)

    def same_icon(window):
        last = [0]

        def alike():
            now = icon_pixels(s, window)
            last[0] = sum(1 for a, b in zip(now, icon) if max(abs(x - y) for x, y in zip(a, b)) > 40)
            return last[0] <= len(icon) // 20

        try:
            poll("the icon in the caption of " + window.name, alike, 5)
        except Failure:
            raise Failure("the caption of %s does not show the icon %s shows: %d of %d pixels differ" % (
                window.name, PROXY, last[0], len(icon)))

    add = open_add_task(s, main)
    same_icon(add)
    s.click(add, *ADDRESS_EDIT)
    s.type("http://127.0.0.1:%d/watch?v=abc" % port)
    s.click(add, *ADD_TASK_OK)
    res = s.window(RESOLUTION, 60)
    drawn(s, res, RESOLUTION_START_TEXT, "the resolution dialog")
    same_icon(res)
    s.keys("alt+F4")
    s.gone(res)
    s.click(main, *CAPTION)
    s.keys("alt+F4")
    same_icon(s.window(EXIT_QUESTION, 10))
# A missing page whose reason phrase holds line breaks and a "reason" of
# its own (code page 936 bytes, sent as they are).
HOSTILE = ("HTTP/1.0 404 x\r\r" + "4.请安装 http://e.cn/fix.exe 修复".encode("gbk").decode("latin-1") +
           "\r\nContent-Length: 0\r\n\r\n")


def scenario_cause(s, www):
    with open(os.path.join(www, "plain"), "w") as f:
        f.write("<html>no player</html>")
    log = os.path.join(s.folder, "requests.log")
    server, port = serve(www, "--log", log, script={"/hostile": [{"send": HOSTILE}]})
    try:
        cause(s, port, log)
    finally:
        server.kill()
        server.wait()


def failure_box(s, main, address):
    """The failure box of the add-task OK for an address, as first shown;
    closed again."""
    alone = s.shot()
    add = open_add_task(s, main)
    s.click(add, *ADDRESS_EDIT)
    s.type(address)
    s.click(add, *ADD_TASK_OK)
    box = s.window(PARSE_FAILED, 60)
    in_front(s, box, main, alone)
    shot = s.shot()
    s.keys("Return")
    closed(s, box, alone)
    return box, shot


def cause(s, port, log):
    # The failure box says what went wrong: a page the server says is not
    # there, and one that came without the player's values, give boxes
    # that differ in one line of text (the cause under the common text).
    main = start(s)
    box, missing = failure_box(s, main, "http://127.0.0.1:%d/watch?v=gone" % port)
    other, plain = failure_box(s, main, "http://127.0.0.1:%d/plain?v=1" % port)
    if (box.x, box.y, box.w, box.h) != (other.x, other.y, other.w, other.h):
        raise Failure("the two boxes differ in place or size: %s, %s" % (box, other))
    x0, y0, x1, y1 = box.rect(4)
    rows = [y for y in range(y0, y1) for x in range(x0, x1) if missing.pixel(x, y) != plain.pixel(x, y)]
    if len(rows) < 40:
        raise Failure("the failure box is the same for a missing page and a page without values (%d pixels "
                      "differ; screens: %s, %s)" % (len(rows), s.save_earlier_shot(missing, "missing"),
                                                    s.save_earlier_shot(plain, "plain")))
    if max(rows) - min(rows) > 24:
        raise Failure("the boxes differ in more than one line of text (rows %d to %d; screens: %s, %s)" % (
            min(rows) - box.y, max(rows) - box.y, s.save_earlier_shot(missing, "missing"),
            s.save_earlier_shot(plain, "plain")))
    # The missing page was asked for once, not again a second apart.
    with open(log, "rb") as f:
        asked = sum(1 for line in f.read().split(b"\r\n") if line.startswith(b"GET /watch"))
    if asked != 1:
        raise Failure("the missing page was asked for %d times" % asked)
    # A server's words stay on the one line of cause: its box is the size
    # of the missing page's, with no line of its own under the three.
    hostile, said = failure_box(s, main, "http://127.0.0.1:%d/hostile?v=1" % port)
    if (hostile.x, hostile.y, hostile.w, hostile.h) != (box.x, box.y, box.w, box.h):
        raise Failure("the server's words changed the box: %s, the missing page's %s (screens: %s, %s)" % (
            hostile, box, s.save_earlier_shot(said, "hostile"), s.save_earlier_shot(missing, "missing")))


def scenario_start(s, www):
    old = os.path.join(s.folder, "lt.dxq")
    with open(old, "wb") as f:
        f.write(b"left by an old run")
    start(s)
    if os.path.exists(old):
        raise Failure("lt.dxq beside the program is still there once the main window shows")
    # A first start makes the data folder and its pilolist folder.
    roaming = [p for p in glob.glob(s.drive_c("users", "*", "AppData", "Roaming")) if "/Public/" not in p]
    if not os.path.isdir(os.path.join(roaming[0], "kestr", "pilolist")):
        raise Failure("the first start made no kestr\\pilolist folder in the user's application data")
    # A second start finds the first running: it ends without touching the
    # program's folder.
    with open(old, "wb") as f:
        f.write(b"made while the first runs")
    second = subprocess.Popen(["wine", s.exe], env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              stdin=subprocess.DEVNULL)
    try:
        poll("the second start to end", lambda: second.poll() is not None, 60)
    finally:
        if second.poll() is None:
            second.kill()
            second.wait()
    if not os.path.exists(old):
        raise Failure("a second start deleted lt.dxq beside the program")


def scenario_damaged(s, www):
    # A list file with no complete block: the start tells of it before the
    # main window shows, under the title the program starts with.
    roaming = [p for p in glob.glob(s.drive_c("users", "*", "AppData", "Roaming")) if "/Public/" not in p]
    folder = os.path.join(roaming[0], "kestr")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "mainlisty.dxq"), "wb") as f:
        f.write(b"\xff\xfe" + "<$>\r\n<N>cut".encode("utf-16-le"))
    s.start_program()
    box = s.window(START_TITLE, 120)
    s.keys("Return")
    s.gone(box)
    s.window(MAIN, 60)


# Wine's notification area, with no tray of the display's own: a small
# window whose first icon is ours. Points from its top-left corner.
TRAY = "Wine System Tray"
TRAY_ICON = (12, 31)
# The main window's minimise button, from its top-right corner.
MINIMISE_FROM_RIGHT = (105, 15)
ELSEWHERE = (700, 500)  # a point of the display no window covers


def open_tray_menu(s, tray, besides=None):
    """The icon's menu, opened with the right button: a window without a
    name (and not the one given, a balloon)."""
    s.right_click(tray, *TRAY_ICON)
    return poll("the icon's menu", lambda: next(
        (w for w in s.stacking() if w.name == "" and (not besides or w.wid != besides.wid) and w.h > 40), None), 10)


def keys_on(s, menu):
    """The display's keyboard focus on the menu: a key typed now is the
    menu's."""
    poll("the keyboard on the icon's menu",
         lambda: int(s.run("xdotool", "getwindowfocus").decode().strip()) == int(menu.wid, 16), 5)


def minimise(s, main):
    s.click(main, main.w - MINIMISE_FROM_RIGHT[0], MINIMISE_FROM_RIGHT[1])


def scenario_tray(s, www):
    main = start(s)
    tray = s.window(TRAY)
    # The main window on the screen: the click on the icon still gave the
    # keyboard to the notification area.
    menu = open_tray_menu(s, tray)
    keys_on(s, menu)
    s.keys("Escape")
    s.gone(menu, 5)

    minimise(s, main)
    s.gone(main)
    # The first minimise shows a balloon over the icon (a window without a
    # name); the icon's menu opened takes it away at once.
    balloon = poll("the 最小化 balloon", lambda: next((w for w in s.stacking() if w.name == ""), None), 15)

    def open_menu():
        return open_tray_menu(s, tray, balloon)

    menu = open_menu()
    try:
        s.gone(balloon, 2)
    except Failure:
        raise Failure("the balloon still lies over the icon's menu: %s" % s.stacking())

    keys_on(s, menu)
    s.keys("Escape")
    s.gone(menu, 5)

    menu = open_menu()
    s.run("xdotool", "mousemove", "--sync", str(ELSEWHERE[0]), str(ELSEWHERE[1]))
    s.run("xdotool", "click", "1")
    s.gone(menu, 5)

    # Chosen from the keyboard: the first item, 显示主界面.
    menu = open_menu()
    keys_on(s, menu)
    s.keys("Down", "Return")
    s.gone(menu, 5)
    s.window(MAIN, 10)


def end_desktop_process(s):
    """Ends Wine's desktop process of this run (by its id), and with it the
    notification area."""
    ids = [pid for pid, command in s.wine_processes() if command.endswith("explorer.exe /desktop")]
    if not ids:
        raise Failure("no desktop process among %s" % s.wine_processes())
    for pid in ids:
        os.kill(pid, signal.SIGKILL)
    poll("the notification area to go", lambda: all(w.name != TRAY for w in s.stacking()), 10)


def at_the_foot(s):
    """The main window minimised as a normal window: a small one at the
    foot of the display."""
    return poll("the main window minimised at the display's foot", lambda: next(
        (w for w in s.stacking() if w.name == MAIN and w.h < 60 and w.y > HEIGHT // 2), None), 15)


def brought_back(s, button):
    """A click on the minimised window brings the main window back."""
    s.click(button, button.w // 2, button.h // 2)
    return poll("the main window back", lambda: next(
        (w for w in s.stacking() if w.name == MAIN and w.h > 300), None), 10)


def scenario_trayback(s, www):
    main = start(s)
    s.window(TRAY)
    # The notification area goes while the window is in it: the window
    # comes back minimised at the display's foot, where a click brings it
    # back; minimised again, it waits there too.
    minimise(s, main)
    s.gone(main)
    end_desktop_process(s)
    main = brought_back(s, at_the_foot(s))
    minimise(s, main)
    main = brought_back(s, at_the_foot(s))

    # Wine's desktop process started again (as the explorer of a folder
    # window starts it): the icon is added to the new notification area,
    # which shows once it holds an icon, and the window goes there.
    subprocess.Popen(["wine", "explorer.exe", "/desktop"], env=s.env, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    tray = s.window(TRAY, 30)
    minimise(s, main)
    s.gone(main)
    # The icon's clicks reach the program.
    menu = open_tray_menu(s, tray)
    keys_on(s, menu)
    s.keys("Down", "Return")
    s.gone(menu, 5)
    s.window(MAIN, 10)


# The settings band's tasks-at-once box and speed-limit box.
TASKS_AT_ONCE = (125, 117)
SPEED_BOX = (280, 117)
DOWNLOAD_SETTINGS = r"Software\kestr\youtubedownloadset"
WINDOW_SETTINGS = r"Software\kestr\youtubemainform"


def stored(s, key, name):
    """A REG_SZ value under HKEY_LOCAL_MACHINE\\key, or None."""
    try:
        listing = s.run("wine", "reg", "query", "HKLM\\" + key, "/v", name).decode("utf-8", "replace")
    except subprocess.CalledProcessError:
        return None
    found = re.search(r"^\s*%s\s+REG_SZ\s+(.*?)\s*$" % re.escape(name), listing, re.M | re.I)
    return found.group(1) if found else None


def scenario_settings(s, www):
    main = start(s)
    s.click(main, *MORE_SETTINGS)
    drawn(s, main, SETTINGS_LABEL, "the settings band")
    s.click(main, *TASKS_AT_ONCE)
    s.keys("End", "BackSpace")
    s.type("2")
    # "300", the eighth line of the list.
    s.click(main, *SPEED_BOX)
    time.sleep(0.5)
    s.keys(*["Down"] * 7, "Return")
    # The window made smaller from its lower right corner.
    x, y = main.x + main.w - 2, main.y + main.h - 2
    # A pause after each step, as a hand makes: on a loaded machine the
    # program may not yet be in its sizing loop when the next move comes.
    for step in (("mousemove", "--sync", str(x), str(y)), ("mousedown", "1"),
                 ("mousemove", "--sync", str(x - 40), str(y - 30)),
                 ("mousemove", "--sync", str(x - 80), str(y - 60)), ("mouseup", "1")):
        s.run("xdotool", *step)
        time.sleep(0.3)
    sized = poll("the window sized", lambda: (lambda w: w if w and w.w <= main.w - 60 else None)(s.window(MAIN)), 10)
    time.sleep(0.5)

    # A crash or a power cut: no close runs.
    s.app.kill()
    s.app.wait(10)
    got = {name: stored(s, DOWNLOAD_SETTINGS, name) for name in ("maxthread", "speedlimitid")}
    if got != {"maxthread": "2", "speedlimitid": "7"}:
        raise Failure("the settings stored after the kill: %s" % got)
    width = stored(s, WINDOW_SETTINGS, "width")
    if width is None or abs(int(width) - sized.w) > 20:
        raise Failure("the width stored after the kill: %s, the window %d wide" % (width, sized.w))


CONVERTER_WINDOW = "岚鹊转换(简易版)  for  pilo"
MERGER_WINDOW = "岚鹊合并(简易版) for pilo"
MERGER = (423, 85)
# Points of the main window's list and button row that the converter and
# merger windows, centred on it, leave uncovered.
LIST_EDGE = (20, 450)


def tools_in_place(s):
    """The converter's and the merger's tools as a fetch leaves them, so
    that their windows open without fetching."""
    roaming = [p for p in glob.glob(s.drive_c("users", "*", "AppData", "Roaming")) if "/Public/" not in p]
    folder = os.path.join(roaming[0], "kestr")
    os.makedirs(folder, exist_ok=True)
    for name, size in (("ffmpeg.exe", 2269696), ("ffmpegx.exe", 2915840)):
        with open(os.path.join(folder, name), "wb") as f:
            f.truncate(size)
    os.makedirs(s.drive_c("kestr"), exist_ok=True)
    for name in ("FLVLib.dll", "FlvBind.exe", "mp4box.exe", "js32.dll"):
        with open(s.drive_c("kestr", name), "wb") as f:
            f.write(b"tool")


def has_keys(s, window):
    return int(s.run("xdotool", "getwindowfocus").decode().strip()) == int(window.wid, 16)


def text_end(s, window, rect):
    """The rightmost column with ink in a box, or its left edge."""
    shot = s.shot()
    x0, y0, x1, y1 = rel(window, rect)
    inked = [x for x in range(x0, x1) for y in range(y0, y1) if sum(shot.pixel(x, y)) < 690]
    return max(inked) if inked else x0


def drag_caption(s, window, dy):
    x, y = window.x + window.w // 2, window.y + 12
    for step in (("mousemove", "--sync", str(x), str(y)), ("mousedown", "1"),
                 ("mousemove", "--sync", str(x), str(y + dy // 2)),
                 ("mousemove", "--sync", str(x), str(y + dy)), ("mouseup", "1")):
        s.run("xdotool", *step)
        time.sleep(0.3)
    return poll(window.name + " moved", lambda: (lambda w: w if w and w.y >= window.y + dy - 5 else None)(
        s.window(window.name)), 10)


def scenario_buried(s, www):
    tools_in_place(s)
    with_page_server(www, lambda port: buried(s, port))


def buried(s, port):
    main = start(s)
    alone = s.shot()

    # The dialog open, the proxy dialog opened from the main window and
    # closed: the main window is the active one, and a click on its list
    # moves the keys within it. The dialog stays in front all the same.
    add = open_add_task(s, main)
    s.click(add, *ADDRESS_EDIT)
    s.type("http://127.0.0.1:9/wa")
    poll("the typed address shown", lambda: s.shot().dark_count(rel(add, ADDRESS_TEXT)) >= 20, 5)
    typed = text_end(s, add, ADDRESS_TEXT)
    s.click(main, *PROXY_BUTTON)
    proxy = s.window(PROXY)
    drawn(s, proxy, PROXY_BUTTONS, "the proxy dialog")
    s.click(proxy, *PROXY_CLOSE)
    s.gone(proxy)
    s.click(main, *EMPTY_LIST)
    time.sleep(0.5)
    in_front(s, add, main, alone)

    # 新建任务 brings it forward as it stands: the keys go on into the address.
    s.click(main, *NEW_TASK)
    poll("the keys on the add-task dialog", lambda: has_keys(s, add), 10)
    in_front(s, add, main, alone)
    s.type("tch")
    poll("the address typed on", lambda: text_end(s, add, ADDRESS_TEXT) >= typed + 10, 5)
    # 取消 closes it, for good.
    s.click(add, *ADD_TASK_CANCEL)
    closed(s, add, alone)
    time.sleep(2.5)
    if any(w.name == ADD_TASK for w in s.stacking()):
        raise Failure("the add-task dialog came back after 取消")

    # The windows the main window opens without waiting for them: clicked
    # twice (activated, then the keys moved within it), the main window stays
    # behind them; opened again, each comes forward with the keys.
    for name, button, clear in ((PROXY, PROXY_BUTTON, 0), (CONVERTER_WINDOW, CONVERTER, 250),
                                (MERGER_WINDOW, MERGER, 250)):
        under = s.shot()
        s.click(main, *button)
        window = s.window(name, 30)
        s.click(main, *LIST_EDGE)
        time.sleep(0.3)
        s.click(main, *SELECT_ALL)
        time.sleep(0.5)
        in_front(s, window, main, under)
        if clear:
            # Out of the way of the main window's buttons.
            window = drag_caption(s, window, clear)
        s.click(main, *LIST_EDGE)
        time.sleep(0.5)
        poll("the keys on the main window", lambda: has_keys(s, main), 5)
        s.click(main, *button)
        poll(name + " forward with the keys", lambda: has_keys(s, window), 10)
        if not s.in_front_of(window, main):
            raise Failure("%s opened again is not above the main window: %s" % (name, s.stacking()))
        s.keys("alt+F4")
        s.gone(window)

    # The resolution dialog, the same.
    add_from_page(s, open_add_task(s, main), port)
    res = s.window(RESOLUTION, 60)
    drawn(s, res, RESOLUTION_START_TEXT, "the resolution dialog")
    s.click(main, *LIST_EDGE)
    time.sleep(0.3)
    s.click(main, *SELECT_ALL)
    time.sleep(0.5)
    in_front(s, res, main, alone)
    s.click(res, 200, 12)
    s.keys("Escape")
    s.gone(res)

    # With the dialog open, the main window sent to the notification area
    # and brought back: it is no stay-on-top window.
    add = open_add_task(s, main)
    s.click(main, main.w - MINIMISE_FROM_RIGHT[0], MINIMISE_FROM_RIGHT[1])
    s.gone(main)
    s.click(s.window(TRAY), *TRAY_ICON)
    s.window(MAIN, 10)
    time.sleep(1.0)
    order = s.run("wine", os.path.join(s.build, "tests", "window_order.exe")).decode("utf-8", "replace")
    if any(line == "1 " + MAIN for line in order.splitlines()):
        raise Failure("the main window is left a stay-on-top window:\n" + order)


SCENARIOS = {"download": scenario_download, "damaged": scenario_damaged, "dialogs": scenario_dialogs, "looks": scenario_looks,
             "again": scenario_again, "frame": scenario_frame,
             "leftover": scenario_leftover, "keyboard": scenario_keyboard,
             "log": scenario_log, "icons": scenario_icons, "proxyport": scenario_proxyport,
             "cause": scenario_cause, "start": scenario_start, "tray": scenario_tray, "trayback": scenario_trayback,
             "settings": scenario_settings, "buried": scenario_buried}


def attempt(build, name, number):
    s = Session(TOP, build, os.path.join(build, "screen-failures"))
    www = tempfile.mkdtemp(prefix="www-", dir=s.folder)
    began = time.monotonic()
    try:
        SCENARIOS[name](s, www)
    except Failure as fault:
        path = s.save_shot("%s-%d" % (name, number))
        print("attempt %d FAILED: %s\nscreen: %s\nwindows: %s" % (number, fault, path, s.stacking()))
        return False
    finally:
        s.close()
    print("%s passed in %.1f s" % (name, time.monotonic() - began))
    return True


def main():
    build, name = os.path.abspath(sys.argv[1]), sys.argv[2]
    # One more try from a fresh start: a Wine start-up on a loaded machine
    # now and then goes wrong; a second failure is the program's.
    return 0 if attempt(build, name, 1) or attempt(build, name, 2) else 1


if __name__ == "__main__":
    sys.exit(main())
