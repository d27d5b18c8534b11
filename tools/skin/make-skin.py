#!/usr/bin/env python3
"""Draws kestr's own skin: a light, flat look.

Writes the skin's bitmaps and its INI text into tools/skin/kestr/ (packed
into the skin package by tools/skinpack at build time) and the program's
own bitmap resources into tools/skin/res/. Standard library only; the
output is the same on every run, so the committed files can be checked
against it:  python3 tools/skin/make-skin.py [--check]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SKIN = os.path.join(HERE, "kestr")
RES = os.path.join(HERE, "res")

KEY = (255, 0, 255)  # magenta: transparent

# Palette
WHITE = (255, 255, 255)
FACE = (243, 244, 246)
CAPTION = (249, 250, 251)
TRACK = (238, 240, 243)
LINE = (209, 213, 219)
LINE_SOFT = (229, 231, 235)
LINE_DARK = (156, 163, 175)
FRAME_ACTIVE = (122, 132, 148)
FRAME_INACTIVE = (190, 196, 204)
TEXT = (31, 41, 55)
TEXT_STRONG = (17, 24, 39)
TEXT_MUTED = (107, 114, 128)
GLYPH = (75, 85, 99)
ACCENT = (37, 99, 235)
ACCENT_HOT = (59, 130, 246)
ACCENT_SOFT = (219, 234, 254)
ACCENT_PALE = (239, 246, 255)
ACCENT_LINE = (147, 197, 253)
CLOSE_HOT = (232, 17, 35)
CLOSE_PRESSED = (241, 112, 122)


class Image:
    def __init__(self, w, h, color=KEY):
        self.w, self.h = w, h
        self.px = [[color] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def get(self, x, y):
        return self.px[y][x]

    def fill(self, x0, y0, x1, y1, c):
        for y in range(max(y0, 0), min(y1, self.h)):
            for x in range(max(x0, 0), min(x1, self.w)):
                self.px[y][x] = c

    def frame(self, x0, y0, x1, y1, c):
        self.fill(x0, y0, x1, y0 + 1, c)
        self.fill(x0, y1 - 1, x1, y1, c)
        self.fill(x0, y0, x0 + 1, y1, c)
        self.fill(x1 - 1, y0, x1, y1, c)

    def paste(self, other, x0, y0):
        for y in range(other.h):
            for x in range(other.w):
                self.set(x0 + x, y0 + y, other.px[y][x])

    def mirrored(self):
        out = Image(self.w, self.h)
        for y in range(self.h):
            out.px[y] = list(reversed(self.px[y]))
        return out

    def transposed(self):
        out = Image(self.h, self.w)
        for y in range(self.h):
            for x in range(self.w):
                out.px[x][y] = self.px[y][x]
        return out

    def flipped(self):
        out = Image(self.w, self.h)
        out.px = [list(r) for r in reversed(self.px)]
        return out

    def bmp(self):
        stride = (self.w * 3 + 3) & ~3
        size = stride * self.h
        out = bytearray()
        out += b"BM" + (54 + size).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
        out += (40).to_bytes(4, "little") + self.w.to_bytes(4, "little") + self.h.to_bytes(4, "little")
        out += (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(4)
        out += size.to_bytes(4, "little") + (2835).to_bytes(4, "little") * 2 + bytes(8)
        for y in range(self.h - 1, -1, -1):
            row = bytearray()
            for r, g, b in self.px[y]:
                row += bytes((b, g, r))
            row += bytes(stride - self.w * 3)
            out += row
        return bytes(out)


def strip(cells, vertical=False):
    """Cells side by side (or one above the other)."""
    w = cells[0].w if vertical else sum(c.w for c in cells)
    h = sum(c.h for c in cells) if vertical else cells[0].h
    out = Image(w, h)
    pos = 0
    for c in cells:
        if vertical:
            out.paste(c, 0, pos)
            pos += c.h
        else:
            out.paste(c, pos, 0)
            pos += c.w
    return out


def mix(a, b, t):
    return tuple(int(round(a[i] * (1 - t) + b[i] * t)) for i in range(3))


def coverage(inside, x, y, n=4):
    hits = 0
    for sy in range(n):
        for sx in range(n):
            if inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n):
                hits += 1
    return hits / (n * n)


def in_round_rect(x0, y0, x1, y1, r):
    def inside(px, py):
        if px < x0 or px > x1 or py < y0 or py > y1:
            return False
        cx = min(max(px, x0 + r), x1 - r)
        cy = min(max(py, y0 + r), y1 - r)
        return (px - cx) ** 2 + (py - cy) ** 2 <= r * r + 1e-9

    return inside


def round_box(w, h, fill, border, radius, bg=KEY, matte=FACE, inset=0):
    """A rounded box with a one-pixel border (None: no border), smoothed.
    Outside is bg; where bg is the key colour, edge pixels are smoothed
    against matte. A fill of KEY leaves the inside transparent."""
    img = Image(w, h, bg)
    outer = in_round_rect(inset, inset, w - inset, h - inset, radius)
    inner = in_round_rect(inset + 1, inset + 1, w - inset - 1, h - inset - 1, max(radius - 1, 0))
    under = matte if bg == KEY else bg
    for y in range(h):
        for x in range(w):
            co = coverage(outer, x, y)
            if co == 0 or (bg == KEY and co < 0.35):
                continue
            if border is None:
                img.set(x, y, mix(under, fill, co))
                continue
            ci = coverage(inner, x, y)
            if fill == KEY and ci >= 0.5:
                continue
            c = mix(under, border, co)
            c = mix(c, under if fill == KEY else fill, ci)
            img.set(x, y, c)
    return img


def disc(w, h, cx, cy, r, color, img):
    inside = lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r
    for y in range(h):
        for x in range(w):
            c = coverage(inside, x, y)
            if c > 0:
                img.set(x, y, mix(img.get(x, y) if img.get(x, y) != KEY else FACE, color, c))


def line_glyph(img, points, color):
    """Straight one-pixel lines through the given pixel points."""
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        n = max(abs(x1 - x0), abs(y1 - y0))
        for i in range(n + 1):
            img.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), color)


def chevron(img, cx, cy, direction, color, size=3):
    """A small filled-line chevron pointing down, up, left or right."""
    for i in range(-size, size + 1):
        d = size - abs(i)
        for t in (0, 1):
            if direction == "down":
                img.set(cx + i, cy - 1 + d + t, color)
            elif direction == "up":
                img.set(cx + i, cy + 1 - d - t, color)
            elif direction == "right":
                img.set(cx - 1 + d + t, cy + i, color)
            elif direction == "left":
                img.set(cx + 1 - d - t, cy + i, color)


# --------------------------------------------------------------------------
# The window frame: 4-pixel sides, a 30-pixel caption. Cells: active, inactive.

CAPTION_H = 30
SIDE = 4


def frame_side(active, height):
    line = FRAME_ACTIVE if active else FRAME_INACTIVE
    img = Image(SIDE, height, CAPTION if active else FACE)
    img.fill(0, 0, 1, height, line)
    img.fill(0, 0, SIDE, 1, line)
    img.fill(0, height - 1, SIDE, height, line)
    return img


def frame_parts():
    height = CAPTION_H + 20 + SIDE
    sides = [frame_side(True, height), frame_side(False, height)]

    def top(active):
        img = Image(40, CAPTION_H, CAPTION if active else FACE)
        img.fill(0, 0, 40, 1, FRAME_ACTIVE if active else FRAME_INACTIVE)
        return img

    def bottom(active):
        img = Image(40, SIDE, CAPTION if active else FACE)
        img.fill(0, SIDE - 1, 40, SIDE, FRAME_ACTIVE if active else FRAME_INACTIVE)
        return img

    return {
        "left.bmp": strip(sides),
        "right.bmp": strip([s.mirrored() for s in sides]),
        "top.bmp": strip([top(True), top(False)], vertical=True),
        "bottom.bmp": strip([bottom(True), bottom(False)], vertical=True),
    }


BTN_W, BTN_H = 40, CAPTION_H - 1


def caption_button(kind):
    """Four cells: normal, pressed, hot, inactive or disabled."""
    cells = []
    for state in ("normal", "pressed", "hot", "off"):
        if kind == "close":
            bg = {"normal": KEY, "pressed": CLOSE_PRESSED, "hot": CLOSE_HOT, "off": KEY}[state]
            fg = {"normal": TEXT, "pressed": WHITE, "hot": WHITE, "off": LINE_DARK}[state]
        else:
            bg = {"normal": KEY, "pressed": LINE, "hot": LINE_SOFT, "off": KEY}[state]
            fg = {"normal": TEXT, "pressed": TEXT_STRONG, "hot": TEXT_STRONG, "off": LINE_DARK}[state]
        img = Image(BTN_W, BTN_H, bg)
        cx, cy = BTN_W // 2, BTN_H // 2
        if kind == "close":
            line_glyph(img, [(cx - 5, cy - 5), (cx + 5, cy + 5)], fg)
            line_glyph(img, [(cx - 5, cy + 5), (cx + 5, cy - 5)], fg)
        elif kind == "max":
            img.frame(cx - 5, cy - 5, cx + 5, cy + 5, fg)
        elif kind == "restore":
            img.frame(cx - 5, cy - 3, cx + 3, cy + 5, fg)
            line_glyph(img, [(cx - 3, cy - 5), (cx + 4, cy - 5), (cx + 4, cy + 2)], fg)
        elif kind == "min":
            img.fill(cx - 5, cy, cx + 5, cy + 1, fg)
        cells.append(img)
    return strip(cells)


def mdi_controls():
    """Three small buttons (minimise, restore, close), four states each."""
    cells = []
    for kind in ("min", "restore", "close"):
        for state in ("normal", "pressed", "hot", "off"):
            bg = {"normal": KEY, "pressed": LINE, "hot": LINE_SOFT, "off": KEY}[state]
            if kind == "close" and state in ("pressed", "hot"):
                bg = CLOSE_PRESSED if state == "pressed" else CLOSE_HOT
            fg = WHITE if kind == "close" and state in ("pressed", "hot") else (LINE_DARK if state == "off" else TEXT)
            img = Image(16, 14, bg)
            if kind == "close":
                line_glyph(img, [(4, 3), (11, 10)], fg)
                line_glyph(img, [(4, 10), (11, 3)], fg)
            elif kind == "restore":
                img.frame(4, 5, 10, 11, fg)
                line_glyph(img, [(6, 3), (11, 3), (11, 8)], fg)
            else:
                img.fill(4, 9, 12, 10, fg)
            cells.append(img)
    return strip(cells)


# --------------------------------------------------------------------------
# Menus


def menu_bar():
    def cell(active):
        img = Image(8, 20, CAPTION if active else FACE)
        img.fill(0, 19, 8, 20, LINE_SOFT)
        return img

    return strip([cell(True), cell(False)], vertical=True)


def menu_item():
    """Five cells: normal, separator, (normal), selected, (normal)."""
    w, h = 30, 24
    normal = Image(w, h, WHITE)
    separator = Image(w, h, WHITE)
    separator.fill(4, h - 4, w - 4, h - 3, LINE_SOFT)
    selected = round_box(w, h, ACCENT_HOT, None, 4, bg=WHITE, inset=2)
    return strip([normal, separator, normal, selected, normal])


def menu_background():
    img = Image(12, 12, WHITE)
    img.frame(0, 0, 12, 12, LINE)
    return img


# --------------------------------------------------------------------------
# Controls


def buttons():
    styles = [
        (WHITE, LINE),  # normal
        (LINE_SOFT, LINE_DARK),  # pressed
        (FACE, LINE_SOFT),  # disabled
        (ACCENT_PALE, ACCENT_LINE),  # hot
        (WHITE, ACCENT),  # focused or default
    ]
    cells = []
    for fill, border in styles:
        img = round_box(24, 24, fill, border, 4)
        if border == ACCENT:
            inner = round_box(22, 22, fill, ACCENT_SOFT, 3, bg=KEY)
            for y in range(22):
                for x in range(22):
                    if inner.get(x, y) == ACCENT_SOFT:
                        img.set(x + 1, y + 1, ACCENT_SOFT)
        cells.append(img)
    return strip(cells)


def check_boxes():
    cells = []
    for fill, border, mark in ((WHITE, LINE_DARK, None), (ACCENT, ACCENT, WHITE), (FACE, LINE, None),
                               (LINE_DARK, LINE_DARK, WHITE)):
        img = round_box(13, 13, fill, border, 2.5)
        if mark:
            line_glyph(img, [(3, 6), (5, 8), (9, 4)], mark)
            line_glyph(img, [(3, 7), (5, 9), (9, 5)], mark)
        cells.append(img)
    return strip(cells)


def radio_buttons():
    cells = []
    for fill, border, dot in ((WHITE, LINE_DARK, None), (WHITE, ACCENT, ACCENT), (FACE, LINE, None),
                              (FACE, LINE_DARK, LINE_DARK)):
        img = round_box(13, 13, fill, border, 6.5)
        if dot:
            disc(13, 13, 6.5, 6.5, 3, dot, img)
        cells.append(img)
    return strip(cells)


def sunk_edge():
    cells = []
    for border in (LINE, ACCENT, LINE_SOFT, LINE_DARK):  # normal, pressed, disabled, hot
        img = Image(20, 21, WHITE if border != LINE_SOFT else FACE)
        img.frame(0, 0, 20, 21, border)
        cells.append(img)
    return strip(cells)


def combo_button():
    return strip([Image(17, 17, c) for c in (WHITE, ACCENT_SOFT, FACE, ACCENT_PALE)])


def extra_images():
    """Cells 1 to 4: the combo arrow by state; cell 5: the size grip."""
    cells = []
    for color in (GLYPH, TEXT_STRONG, LINE_DARK, TEXT_STRONG):
        img = Image(12, 12)
        chevron(img, 6, 5, "down", color)
        cells.append(img)
    grip = Image(12, 12)
    for i in range(3):
        for j in range(3 - i):
            grip.fill(9 - 3 * j, 9 - 3 * i, 11 - 3 * j, 11 - 3 * i, LINE_DARK)
    cells.append(grip)
    return strip(cells)


SB = 17  # scroll bar thickness


def scroll_arrows_and_grips():
    """23 cells: left, right, up, down arrows (normal, pressed, disabled,
    hot each), then the thumb grips across (normal, pressed, hot)
    horizontal and vertical, then the corner."""
    cells = []
    looks = [(TRACK, GLYPH), (LINE, TEXT_STRONG), (TRACK, LINE), (LINE_SOFT, TEXT_STRONG)]
    for direction in ("left", "right", "up", "down"):
        for bg, fg in looks:
            img = Image(SB, SB, bg)
            chevron(img, SB // 2, SB // 2, direction, fg)
            cells.append(img)
    for vertical in (False, True):
        for color in THUMB_COLORS:
            grip = thumb_cross_section(color)
            for i in (-2, 0, 2):
                grip.fill(SB // 2 + i, 6, SB // 2 + i + 1, SB - 6, mix(color, WHITE, 0.45))
            cells.append(grip.transposed() if vertical else grip)
    cells.append(Image(SB, SB, FACE))
    return strip(cells)


THUMB_COLORS = (LINE, TEXT_MUTED, LINE_DARK)  # normal, pressed, hot


def thumb_cross_section(color):
    """A square of the horizontal thumb's middle: track, bar, track."""
    img = Image(SB, SB, TRACK)
    img.fill(0, 4, SB, SB - 4, color)
    return img


def scroll_thumb(vertical):
    cells = []
    for color in THUMB_COLORS:
        # The bar keeps four pixels off the track's edges.
        bar = Image(24, SB)
        body = round_box(24, SB - 8, color, None, 4.5, matte=TRACK)
        bar.paste(body, 0, 4)
        cells.append(bar.transposed() if vertical else bar)
    return strip(cells)


def scroll_track():
    return strip([Image(SB, SB, TRACK) for _ in range(4)])


def tabs():
    def tab(selected):
        img = round_box(40, 27, WHITE if selected else FACE, LINE, 4)
        # Square bottom: the tab stands on the pane.
        img.fill(0, 20, 40, 27, WHITE if selected else FACE)
        img.fill(0, 20, 1, 27, LINE)
        img.fill(39, 20, 40, 27, LINE)
        if selected:
            img.fill(3, 0, 37, 2, ACCENT)
        else:
            img.fill(0, 26, 40, 27, LINE)
        return img

    return strip([tab(False), tab(True), tab(False), tab(False), tab(False)])


def tab_pane():
    img = Image(12, 12, WHITE)
    img.frame(0, 0, 12, 12, LINE)
    return img


def status_edges():
    def cell(separator):
        img = Image(12, 20, FACE)
        if separator:
            img.fill(11, 3, 12, 17, LINE)
        return img

    return strip([cell(True), cell(True), cell(False)])


def group_box_edge():
    return strip([round_box(16, 16, KEY, LINE, 4), round_box(16, 16, KEY, LINE_SOFT, 4)])


def group_box_label():
    return Image(12, 16, FACE)


def tool_buttons():
    cells = [Image(22, 22)]
    for fill, border in ((LINE_SOFT, LINE_DARK), (FACE, LINE_SOFT), (ACCENT_PALE, ACCENT_LINE), (ACCENT_SOFT, ACCENT)):
        cells.append(round_box(22, 22, fill, border, 3))
    return strip(cells)


def header():
    def cell(fill):
        img = Image(30, 24, fill)
        img.fill(0, 23, 30, 24, LINE)
        img.fill(29, 5, 30, 19, LINE_SOFT)
        return img

    return strip([cell(WHITE), cell(FACE), cell(LINE_SOFT), cell(FACE), cell(WHITE)])


def progress():
    back = Image(20, 12, LINE_SOFT)
    back.frame(0, 0, 20, 12, LINE)
    bar = Image(20, 12, ACCENT)
    return strip([back, bar])


def progress_chunk():
    img = Image(8, 10, ACCENT)
    img.fill(6, 0, 8, 10, KEY)
    return img


def track_thumb(vertical):
    cell = round_box(11, 20, ACCENT, ACCENT, 3)
    cell = cell.transposed() if vertical else cell
    return strip([cell] * 5)


def track_channel(vertical):
    img = round_box(20, 4, LINE, None, 2, matte=FACE)
    return img.transposed() if vertical else img


def up_down(vertical):
    """Eight cells (first then second half, four states each) and the
    arrow glyphs over them."""
    w, h = (16, 11) if vertical else (12, 16)
    looks = [(CAPTION, LINE, GLYPH), (LINE, LINE_DARK, TEXT_STRONG), (FACE, LINE_SOFT, LINE),
             (LINE_SOFT, LINE, TEXT_STRONG)]
    backs, glyphs = [], []
    for direction in (("up", "down") if vertical else ("left", "right")):
        for fill, border, fg in looks:
            img = Image(w, h, fill)
            img.frame(0, 0, w, h, border)
            backs.append(img)
            g = Image(w, h)
            chevron(g, w // 2, h // 2, direction, fg, size=2)
            glyphs.append(g)
    return strip(backs), strip(glyphs)


# --------------------------------------------------------------------------
# The program's own resources


def menu_glyphs():
    """16 x 16 glyphs on white: restore, maximise, minimise, close."""
    cells = []
    for kind in ("restore", "max", "min", "close"):
        img = Image(16, 16, WHITE)
        if kind == "restore":
            img.frame(3, 6, 10, 13, TEXT)
            line_glyph(img, [(5, 4), (12, 4), (12, 10)], TEXT)
        elif kind == "max":
            img.frame(3, 3, 13, 13, TEXT)
            img.fill(3, 4, 13, 5, TEXT)
        elif kind == "min":
            img.fill(4, 11, 12, 13, TEXT)
        else:
            line_glyph(img, [(4, 4), (11, 11)], TEXT)
            line_glyph(img, [(4, 11), (11, 4)], TEXT)
            line_glyph(img, [(5, 4), (12, 11)], TEXT)
            line_glyph(img, [(5, 11), (12, 4)], TEXT)
        cells.append(img)
    return strip(cells)


# --------------------------------------------------------------------------

INI = """; kestr's own skin: light and flat. Made by make-skin.py; edit that, not this.
[TitlebarSkin]
SkinName=Kestr Light

[Personality]
Left=left.bmp
LeftTopHeight={caption}
LeftBotHeight={side}
LeftFrame=2
LeftStretch=1
LeftTrans=0
Right=right.bmp
RightTopHeight={caption}
RightBotHeight={side}
RightFrame=2
RightStretch=1
RightTrans=0
Top=top.bmp
TopTopHeight=2
TopBotHeight=2
TopFrame=2
TopStretch=1
TopTrans=0
Bottom=bottom.bmp
BottomTopHeight=2
BottomBotHeight=2
BottomFrame=2
BottomStretch=1
BottomTrans=0
menuBar=menubar.bmp
TileMenu=0
TileLeftMenu=1
TileRightMenu=1
TextShift=30
TextShiftVert=0
TextRightClip=130
TextAlignment=0

[Fonts]
FontHeight=14

[Colours]
WindowText=17 24 39
ButtonFace=243 244 246
Scrollbar=238 240 243
HilightText=255 255 255
Hilight=59 130 246
Buttonlight=255 255 255
ButtonDkShadow=107 114 128
TitleTextActive=17 24 39
TitleTextNoActive=107 114 128
Menubar=249 250 251
Menu=255 255 255
MenuText=31 41 55
MenuBarText=31 41 55
ButtonText=31 41 55
ButtonHilight=147 197 253
ButtonShadow=156 163 175

[ButtonClose]
Action=0
Align=1
Xcoord={close_x}
Ycoord=1
Visibility=0
frame=4
ButtonImage=btnclose.bmp

[ButtonMax]
Action=1
Align=1
Xcoord={max_x}
Ycoord=1
Visibility=2
Visibility1=6
frame=4
ButtonImage=btnmax.bmp

[ButtonRestore]
Action=1
Align=1
Xcoord={max_x}
Ycoord=1
Visibility=1
Visibility1=6
frame=4
ButtonImage=btnrestore.bmp

[ButtonMin]
Action=2
Align=1
Xcoord={min_x}
Ycoord=1
Visibility=6
frame=4
ButtonImage=btnmin.bmp

[ButtonIcon]
Action=3
Align=0
Xcoord=8
Ycoord=7
Visibility=0

[MDICONTROLS]
Image=mdicontrols.bmp

[Buttons]
Bitmap=buttons.bmp
LeftWidth=5
RightWidth=5
TopHeight=5
BottomHeight=5
Trans=1
Tile=0
CheckButton=checkbox.bmp
CheckButtonFrame=4
RadioButton=radio.bmp
RadioButtonFrame=4
NormalColour2=31 41 55
MouseOverColour2=17 24 39
PressedColour2=17 24 39

[MenuItem]
Image=menuitem.bmp
LeftWidth=5
RightWidth=5
TopHeight=5
BottomHeight=5
Trans=0

[MenuBackground]
Image=menubg.bmp
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2

[ComboButton]
Image=combobutton.bmp
Style=0

[SunkEdge]
Image=sunkedge.bmp
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2

[ExtraImages]
Image=extra.bmp

[Scrollbar]
Image=scrollbar.bmp

[HorzScroll]
Image=hscroll.bmp
LeftWidth=1
RightWidth=1

[VertScroll]
Image=vscroll.bmp
TopHeight=1
BottomHeight=1

[HorzScrollThumb]
Image=hthumb.bmp
LeftWidth=6
RightWidth=6
Trans=1
FrameCount=3

[VertScrollThumb]
Image=vthumb.bmp
TopHeight=6
BottomHeight=6
Trans=1
FrameCount=3

[Tabs]
Image=tabs.bmp
Border=tabpane.bmp
Style=1
LeftWidth=5
RightWidth=5
TopHeight=5
BottomHeight=3
Trans=1
NormalColour2=75 85 99
MouseOverColour2=17 24 39

[Tab.Pane]
Image=tabpane.bmp
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2

[StatusBarEdges]
Image=statusbar.bmp
LeftWidth=2
RightWidth=2
TopHeight=3
BottomHeight=3
NormalColour2=75 85 99

[GroupBoxEdge]
Image=groupedge.bmp
LeftWidth=5
RightWidth=5
TopHeight=5
BottomHeight=5
Trans=1

[GroupBox]
Image=grouplabel.bmp
BackgroundAlignment=0
BackgroundLeftShift=6
BackgroundRightShift=6

[ToolBars]
Image=toolbuttons.bmp
LeftWidth=4
RightWidth=4
TopHeight=4
BottomHeight=4
Trans=1

[Headerbar]
Image=header.bmp
Frame=5
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2
NormalColour2=55 65 81

[Progress]
Bitmap=progress.bmp
Style=0
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2

[Progress.Chunk]
Image=progresschunk.bmp
Frame=1
Tile=1

[Track]
Image=track.bmp
LeftWidth=2
RightWidth=2
Frame=1

[TRACKVERT]
Image=trackvert.bmp
TopHeight=2
BottomHeight=2
Frame=1

[Trackbar.ThumbHorz]
Image=thumbhorz.bmp
Trans=1

[Trackbar.ThumbVert]
Image=thumbvert.bmp
Trans=1

[Trackbar.ThumbLeft]
Image=thumbvert.bmp
Trans=1

[Trackbar.ThumbRight]
Image=thumbvert.bmp
Trans=1

[Trackbar.ThumbUp]
Image=thumbhorz.bmp
Trans=1

[Trackbar.ThumbDown]
Image=thumbhorz.bmp
Trans=1

[UpDown.Horz]
Image=updownhorz.bmp
GlyphImage=updownhorzglyphs.bmp
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2

[UpDown.Vert]
Image=updownvert.bmp
GlyphImage=updownvertglyphs.bmp
LeftWidth=2
RightWidth=2
TopHeight=2
BottomHeight=2
"""


def skin_files():
    files = dict(frame_parts())
    for kind in ("close", "max", "restore", "min"):
        files["btn%s.bmp" % kind] = caption_button(kind)
    hv, hg = up_down(False)
    vv, vg = up_down(True)
    files.update({
        "mdicontrols.bmp": mdi_controls(),
        "menubar.bmp": menu_bar(),
        "menuitem.bmp": menu_item(),
        "menubg.bmp": menu_background(),
        "buttons.bmp": buttons(),
        "checkbox.bmp": check_boxes(),
        "radio.bmp": radio_buttons(),
        "combobutton.bmp": combo_button(),
        "sunkedge.bmp": sunk_edge(),
        "extra.bmp": extra_images(),
        "scrollbar.bmp": scroll_arrows_and_grips(),
        "hscroll.bmp": scroll_track(),
        "vscroll.bmp": scroll_track(),
        "hthumb.bmp": scroll_thumb(False),
        "vthumb.bmp": scroll_thumb(True),
        "tabs.bmp": tabs(),
        "tabpane.bmp": tab_pane(),
        "statusbar.bmp": status_edges(),
        "groupedge.bmp": group_box_edge(),
        "grouplabel.bmp": group_box_label(),
        "toolbuttons.bmp": tool_buttons(),
        "header.bmp": header(),
        "progress.bmp": progress(),
        "progresschunk.bmp": progress_chunk(),
        "track.bmp": track_channel(False),
        "trackvert.bmp": track_channel(True),
        "thumbhorz.bmp": track_thumb(False),
        "thumbvert.bmp": track_thumb(True),
        "updownhorz.bmp": hv,
        "updownhorzglyphs.bmp": hg,
        "updownvert.bmp": vv,
        "updownvertglyphs.bmp": vg,
    })
    out = {name: img.bmp() for name, img in files.items()}
    ini = INI.format(caption=CAPTION_H, side=SIDE, close_x=SIDE + BTN_W, max_x=SIDE + 2 * BTN_W,
                     min_x=SIDE + 3 * BTN_W)
    out["kestr.ini"] = ini.replace("\n", "\r\n").encode("ascii")
    return out


def resource_files():
    return {
        "rarozerorev.bmp": menu_glyphs().bmp(),
        "track.bmp": track_channel(False).bmp(),
        "trackvert.bmp": track_channel(True).bmp(),
    }


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for folder, files in ((SKIN, skin_files()), (RES, resource_files())):
        os.makedirs(folder, exist_ok=True)
        wanted = set(files)
        for name in sorted(os.listdir(folder)):
            if name not in wanted:
                stale.append(os.path.join(folder, name))
                if not check:
                    os.remove(os.path.join(folder, name))
        for name, data in sorted(files.items()):
            path = os.path.join(folder, name)
            old = open(path, "rb").read() if os.path.exists(path) else None
            if old != data:
                stale.append(path)
                if not check:
                    with open(path, "wb") as f:
                        f.write(data)
    if check and stale:
        print("out of date: " + ", ".join(os.path.relpath(p, HERE) for p in stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
