#!/usr/bin/env python3
"""Draws the 16x16 image-list icons as pixel art and writes them as SVG.

Every icon is a 16x16 grid of colour letters, so the SVG is made of whole
pixels only and stays crisp at its design size. Run from anywhere; it writes
resources/icons/NN.svg and resources/icons/folder.svg.
"""
import math
import os

PALETTE = {
    "k": "#2b2b2b",  # outline
    "w": "#ffffff",
    "g": "#d6d6d6",
    "G": "#8e8e8e",
    "y": "#f6cf57",  # folder
    "Y": "#d9a21e",
    "e": "#36ad36",  # green
    "E": "#1e7a22",
    "r": "#e0332b",  # red
    "R": "#9a1d17",
    "b": "#3477c4",  # blue
    "B": "#1c4781",
    "s": "#a7d8f6",  # sky
    "m": "#5cae44",  # grass
    "M": "#6e7f97",  # mountains
    "u": "#ffd43b",  # sun
    "o": "#f3a33a",  # pencil
    "O": "#b86d12",
    "p": "#f2c9a2",  # skin
    "h": "#7a4a22",  # hair
    "d": "#c7884a",  # board
    "D": "#7b4b1d",
    "n": "#2d5fa8",  # title bar
    "c": "#f2e03a",  # yellow square
}


class Icon:
    def __init__(self, rows=None):
        self.px = [["."] * 16 for _ in range(16)]
        if rows:
            self.grid(rows)

    def set(self, x, y, c):
        if 0 <= x < 16 and 0 <= y < 16 and c != ".":
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def box(self, x0, y0, x1, y1, edge, inside=None):
        self.fill(x0, y0, x1, y1, edge)
        if inside:
            self.fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, inside)

    def grid(self, rows, dx=0, dy=0):
        assert all(len(r) == 16 for r in rows), [r for r in rows if len(r) != 16]
        for y, row in enumerate(rows):
            for x, c in enumerate(row):
                self.set(x + dx, y + dy, c)

    def svg(self):
        runs = {}
        for y in range(16):
            x = 0
            while x < 16:
                c = self.px[y][x]
                if c == ".":
                    x += 1
                    continue
                n = 1
                while x + n < 16 and self.px[y][x + n] == c:
                    n += 1
                runs.setdefault(c, []).append(f"M{x} {y}h{n}v1h-{n}z")
                x += n
        paths = "\n".join(
            f'  <path fill="{PALETTE[c]}" d="{"".join(d)}"/>' for c, d in sorted(runs.items()))
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" '
                'viewBox="0 0 16 16" shape-rendering="crispEdges">\n' + paths + "\n</svg>\n")


def scissors():
    return Icon([
        "..G..........G..",
        "..Gg........gG..",
        "...Gg......gG...",
        "...Gg......gG...",
        "....Gg....gG....",
        "....Gg....gG....",
        ".....Gg..gG.....",
        "......GkkG......",
        "......rkkr......",
        ".....rr..rr.....",
        "..rrrr....rrrr..",
        ".r...r....r...r.",
        ".r...r....r...r.",
        ".r...r....r...r.",
        "..rrr......rrr..",
        "................",
    ])


def sheet(i, x0, y0, x1, y1, lines=True):
    i.box(x0, y0, x1, y1, "k", "w")
    if lines:
        for y in range(y0 + 2, y1 - 1, 2):
            i.fill(x0 + 2, y, x1 - 2, y, "G")


def two_sheets():
    i = Icon()
    sheet(i, 0, 0, 8, 10)
    sheet(i, 6, 5, 15, 15)
    return i


def clipboard():
    i = Icon()
    i.box(1, 1, 14, 15, "D", "d")
    sheet(i, 3, 3, 12, 13)
    i.box(5, 0, 10, 2, "k", "G")
    return i


def undo():
    return Icon([
        "................",
        "................",
        "....b...........",
        "...bb...........",
        "..bbbbbbbbb.....",
        ".bbbbbbbbbbbb...",
        "..bbbbbbbbbbbb..",
        "...bb......bbb..",
        "....b.......bbb.",
        "............bbb.",
        "............bbb.",
        "...........bbb..",
        ".........bbbb...",
        ".......bbbb.....",
        "................",
        "................",
    ])


def blank_sheet():
    return Icon([
        "..kkkkkkkkk.....",
        "..kwwwwwwwkk....",
        "..kwwwwwwwkgk...",
        "..kwwwwwwwkggk..",
        "..kwwwwwwwkkkkk.",
    ] + ["..kwwwwwwwwwwwk."] * 10 + [
        "..kkkkkkkkkkkkk.",
    ])


def folder(i, x0, y0, x1, y1, light="y", dark="Y"):
    """A closed folder whose tab sits at the top left, body from y0 + 1."""
    i.fill(x0, y0, x0 + 4, y0, "k")
    i.box(x0, y0 + 1, x1, y1, "k", light)
    i.fill(x0 + 1, y0 + 1, x0 + 3, y0 + 1, dark)
    i.fill(x0 + 1, y0 + 2, x1 - 1, y0 + 2, dark)


def folder_arrow():
    i = Icon()
    folder(i, 1, 8, 14, 15)
    i.grid([
        "............e...",
        "............ee..",
        "......eeeeeeeee.",
        "......eeeeeeeee.",
        "......ee....ee..",
        "......ee....e...",
        "......ee........",
        "......ee........",
        "......ee........",
        "......ee........",
    ], dy=1)
    return i


def floppy(i, x0, y0, size):
    x1, y1 = x0 + size - 1, y0 + size - 1
    i.box(x0, y0, x1, y1, "B", "b")
    sx0, sx1 = x0 + 3, x1 - 3
    i.fill(sx0, y0 + 1, sx1, y0 + size // 3, "g")
    i.fill(sx1 - 1, y0 + 2, sx1 - 1, y0 + size // 3 - 1, "G")
    i.fill(x0 + 2, y1 - size // 2 + 1, x1 - 2, y1 - 1, "w")
    for y in range(y1 - size // 2 + 2, y1 - 1, 2):
        i.fill(x0 + 3, y, x1 - 3, y, "G")


def floppy_icon():
    i = Icon()
    floppy(i, 1, 1, 14)
    return i


def properties():
    i = Icon()
    i.box(2, 0, 13, 15, "k", "w")
    for y in range(2, 14, 2):
        i.set(4, y, "b")
        i.fill(6, y, 11, y, "G")
    return i


def landscape(i, x0, y0, x1, y1):
    """A framed landscape picture: sky, sun, mountains and grass."""
    i.box(x0, y0, x1, y1, "k", "s")
    w, h = x1 - x0 - 1, y1 - y0 - 1
    horizon = y0 + 1 + (h * 2) // 3
    i.fill(x0 + 1, horizon, x1 - 1, y1 - 1, "m")
    sx = x1 - 4
    i.fill(sx, y0 + 2, sx + 1, y0 + 3, "u")
    i.fill(sx - 1, y0 + 3, sx + 2, y0 + 3, "u")
    if h > 8:
        i.fill(sx, y0 + 4, sx + 1, y0 + 4, "u")
    # two peaks standing on the horizon
    for px, ph in ((x0 + 1 + w // 3, h // 2), (x0 + 1 + (w * 3) // 4, h // 3)):
        for d in range(ph):
            i.fill(px - d, horizon - ph + d, px + d, horizon - ph + d, "M")


def picture():
    i = Icon()
    landscape(i, 0, 2, 15, 13)
    return i


def picture_selection():
    i = picture()
    x0, y0, x1, y1 = 3, 4, 12, 11
    ring = ([(x, y0) for x in range(x0, x1 + 1)] + [(x1, y) for y in range(y0 + 1, y1 + 1)] +
            [(x, y1) for x in range(x1 - 1, x0 - 1, -1)] + [(x0, y) for y in range(y1 - 1, y0, -1)])
    for n, (x, y) in enumerate(ring):
        i.set(x, y, "r" if (n // 2) % 2 == 0 else "w")
    return i


def window(i, x0, y0, x1, y1):
    i.box(x0, y0, x1, y1, "k", "w")
    i.fill(x0 + 1, y0 + 1, x1 - 1, y0 + 2, "n")
    i.set(x1 - 2, y0 + 1, "w")


def window_squares():
    i = Icon()
    window(i, 0, 1, 15, 15)
    i.fill(2, 5, 6, 8, "r")
    i.fill(9, 5, 13, 8, "e")
    i.fill(2, 10, 6, 13, "b")
    i.fill(9, 10, 13, 13, "c")
    return i


def window_panes():
    i = Icon()
    window(i, 0, 1, 15, 15)
    i.fill(1, 4, 5, 14, "g")
    i.fill(6, 4, 6, 14, "G")
    i.fill(7, 9, 14, 9, "G")
    for y in (5, 7):
        i.fill(8, y, 13, y, "s")
    for y in (11, 13):
        i.fill(8, y, 13, y, "s")
    for y in range(5, 14, 2):
        i.fill(2, y, 4, y, "G")
    return i


def monitor_arrow():
    i = Icon()
    i.box(0, 1, 12, 10, "k", "b")
    i.fill(2, 3, 10, 8, "s")
    i.fill(5, 11, 7, 12, "G")
    i.fill(3, 13, 9, 13, "k")
    # green arrow leaving to the right, outlined so it reads on the screen
    i.grid([
        "...........E....",
        "...........EE...",
        "......EEEEEEeE..",
        "......EeeeeeeeE.",
        "......EeeeeeeeeE",
        "......EeeeeeeeE.",
        "......EEEEEEeE..",
        "...........EE...",
        "...........E....",
    ], dy=3)
    return i


def folder_leaf():
    i = Icon()
    folder(i, 1, 7, 14, 15)
    i.grid([
        "............EE..",
        "..........EEeeE.",
        ".........EeeeeE.",
        "........EeeeeE..",
        "........EeeeE...",
        ".......EEEEE....",
        "......E.........",
    ], dy=0)
    return i


def floppy_pencil():
    i = floppy_icon()
    for n in range(6):
        x, y = 14 - n, 9 + n
        i.set(x, y, "o")
        i.set(x + 1, y, "O")
        if n < 5:
            i.set(x - 1, y, "k")
    i.set(15, 8, "r")
    i.set(14, 8, "k")
    i.set(8, 15, "k")
    return i


def two_folders():
    i = Icon()
    folder(i, 4, 1, 15, 10, "Y", "O")
    folder(i, 0, 6, 11, 15)
    return i


def crop_picture():
    i = Icon()
    landscape(i, 3, 3, 12, 12)
    for y in (3, 12):
        i.fill(0, y, 1, y, "k")
        i.fill(14, y, 15, y, "k")
    for x in (3, 12):
        i.fill(x, 0, x, 1, "k")
        i.fill(x, 14, x, 15, "k")
    return i


def rotate():
    i = Icon()
    cx, cy = 7.5, 8.0
    for y in range(16):
        for x in range(16):
            r = math.hypot(x + 0.5 - cx - 0.5, y + 0.5 - cy - 0.5)
            a = math.degrees(math.atan2(-(y - cy), x - cx)) % 360
            if 3.6 <= r <= 5.8 and not (20 <= a <= 80):
                i.set(x, y, "b")
    i.grid([
        "..........bbbbbb",
        "...........bbbb.",
        "............bb..",
    ], dy=6)
    return i


def flip(horizontal):
    i = Icon()
    for x in range(1, 7):
        for y in range(8 - x, 8 + x):
            i.set(x, y, "b")
            edge = y in (8 - x, 7 + x) or x == 6
            i.set(15 - x, y, "k" if edge else "w")
    for y in range(0, 16, 3):
        i.fill(7, y, 8, y + 1, "G")
    if not horizontal:
        i.px = [list(col) for col in zip(*i.px)]
    return i


def export_sheet():
    i = Icon()
    i.box(0, 0, 10, 15, "k", "w")
    for y in range(2, 14, 2):
        i.fill(2, y, 8, y, "G")
    i.grid([
        "............B...",
        "............BB..",
        ".....BBBBBBBbbB.",
        ".....BbbbbbbbbbB",
        ".....BBBBBBBbbB.",
        "............BB..",
        "............B...",
    ], dy=6)
    return i


def portrait():
    return Icon([
        "................",
        ".....hhhhhh.....",
        "....hhhhhhhh....",
        "....hpppppph....",
        "....pppppppp....",
        "....pkppppkp....",
        "....pppppppp....",
        ".....pprrpp.....",
        "......pppp......",
        ".......pp.......",
        "...bbbbwwbbbb...",
        "..bbbbbwwbbbbb..",
        ".bbbbbbbbbbbbbb.",
        ".bbbbbbbbbbbbbb.",
        ".bbbbbbbbbbbbbb.",
        ".bbbbbbbbbbbbbb.",
    ])


def floppy_stack():
    i = Icon()
    for d in (4, 2, 0):
        floppy(i, d, 4 - d, 12)
    return i


def toolbox():
    return Icon([
        "................",
        "................",
        ".....kkkkkk.....",
        ".....k....k.....",
        ".kkkkkkkkkkkkkk.",
        ".krrrrrrrrrrrrk.",
        ".krrrrrrrrrrrrk.",
        ".kRRRRRRRRRRRRk.",
        ".krrrrGGGGrrrrk.",
        ".krrrrrGGrrrrrk.",
        ".krrrrrrrrrrrrk.",
        ".krrrrrrrrrrrrk.",
        ".krrrrrrrrrrrrk.",
        ".kRRRRRRRRRRRRk.",
        ".kkkkkkkkkkkkkk.",
        "................",
    ])


def plain_folder():
    i = Icon()
    folder(i, 0, 2, 15, 14)
    return i


ICONS = {
    "00": scissors, "01": two_sheets, "02": clipboard, "03": undo, "06": blank_sheet,
    "07": folder_arrow, "08": floppy_icon, "10": properties, "19": picture,
    "20": picture_selection, "21": window_squares, "22": window_panes, "23": monitor_arrow,
    "24": folder_leaf, "25": floppy_pencil, "26": two_folders, "27": crop_picture,
    "28": rotate, "29": lambda: flip(True), "30": lambda: flip(False), "31": export_sheet,
    "33": portrait, "34": floppy_stack, "35": toolbox, "folder": plain_folder,
}

if __name__ == "__main__":
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")
    for name, draw in ICONS.items():
        with open(os.path.join(out, name + ".svg"), "w") as f:
            f.write(draw().svg())
