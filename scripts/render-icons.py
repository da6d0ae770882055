#!/usr/bin/env python3
"""Renders the program's icons into res/icons/*.ico (16, 20, 24, 32 and 48 pixels) with ImageMagick.

Each glyph is drawn in a 48-unit square, rendered four times larger than the target size and scaled down,
so that every size gets smooth edges. The outputs are committed; run this after changing a glyph:
    scripts/render-icons.py [output folder]
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

SIZES = (16, 20, 24, 32, 48)
OVERSAMPLE = 4

BLUE, BLUE_DARK = "#2f6fc0", "#163a6b"
GREEN, GREEN_DARK = "#2e9d3a", "#17561f"
RED, RED_DARK = "#d83232", "#7c1414"
AMBER, AMBER_DARK = "#f0a818", "#8a5a00"
GREY, GREY_DARK = "#8a9099", "#444a52"
STEEL, STEEL_DARK = "#5f7f9f", "#2b3d52"
WHITE = "#ffffff"


def circle_path(cx, cy, r):
    return f"M {cx - r:.2f},{cy:.2f} A {r:.2f},{r:.2f} 0 1,0 {cx + r:.2f},{cy:.2f} " \
           f"A {r:.2f},{r:.2f} 0 1,0 {cx - r:.2f},{cy:.2f} Z"


def gear(cx, cy, outer, teeth, fill, stroke, rotation=0.0, hole=0.34, width=1.6):
    """A gear with square-ish teeth and a hole in the middle (even-odd fill)."""
    root = outer * 0.76
    step = 2 * math.pi / teeth
    points = []
    for i in range(teeth):
        a = i * step + math.radians(rotation)
        for angle, radius in ((a - step * 0.30, root), (a - step * 0.18, outer), (a + step * 0.18, outer),
                              (a + step * 0.30, root)):
            points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    outline = "M " + " L ".join(f"{x:.2f},{y:.2f}" for x, y in points) + " Z"
    return (f"fill-rule evenodd fill '{fill}' stroke '{stroke}' stroke-width {width} "
            f"path '{outline} {circle_path(cx, cy, outer * hole)}' ")


def disc(cx, cy, r, fill, stroke, width=1.6):
    return f"fill '{fill}' stroke '{stroke}' stroke-width {width} circle {cx},{cy} {cx + r},{cy} "


def polygon(points, fill, stroke, width=1.6):
    return f"fill '{fill}' stroke '{stroke}' stroke-width {width} stroke-linejoin round polygon " + \
        " ".join(f"{x},{y}" for x, y in points) + " "


def rect(x0, y0, x1, y1, fill, stroke, radius=2, width=1.6):
    return f"fill '{fill}' stroke '{stroke}' stroke-width {width} roundrectangle {x0},{y0} {x1},{y1} {radius},{radius} "


def line(points, colour, width, cap="round"):
    # A polyline stays open; ImageMagick closes a stroked path.
    return (f"fill none stroke '{colour}' stroke-width {width} stroke-linecap {cap} stroke-linejoin round "
            "polyline " + " ".join(f"{x:.2f},{y:.2f}" for x, y in points) + " ")


def arc(cx, cy, r, start, end, steps=48):
    """Points of a circular arc from angle start to end (degrees, clockwise on screen as y grows down)."""
    return [(cx + r * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + r * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]


def bezier(p0, p1, p2, p3, steps=24):
    """Points of a cubic Bezier curve."""
    def at(t):
        u = 1 - t
        return tuple(u ** 3 * a + 3 * u * u * t * b + 3 * u * t * t * c + t ** 3 * d for a, b, c, d in zip(p0, p1, p2, p3))
    return [at(i / steps) for i in range(steps + 1)]


def monitor(screen):
    return (rect(4, 7, 44, 35, "#3a3f47", "#1c1f24", 3) + rect(8, 11, 40, 31, screen, "#1c1f24", 1, 1) +
            polygon([(19, 35), (29, 35), (31, 41), (17, 41)], "#6b717a", "#1c1f24", 1.2) +
            rect(12, 40, 36, 44, "#8a9099", "#1c1f24", 1.5, 1.2))


def question_mark(colour):
    return (line(bezier((17, 17.5), (17, 8), (31, 8), (31, 16)) + bezier((31, 16), (31, 21.5), (24, 21), (24, 28.5)),
                 colour, 4.4) +
            disc(24, 37.5, 2.6, colour, colour, 0.5))


GLYPHS = {
    # The application: a service gear; the busy frame turns it by half a tooth and colours it amber, so
    # that alternating the two looks like a gear at work.
    "vantrel": gear(24, 24, 21, 9, BLUE, BLUE_DARK) + disc(24, 24, 4, WHITE, BLUE_DARK, 1.2),
    "vantrel-busy": gear(24, 24, 21, 9, AMBER, AMBER_DARK, rotation=20) + disc(24, 24, 4, WHITE, AMBER_DARK, 1.2),
    "start": polygon([(12, 6), (42, 24), (12, 42)], GREEN, GREEN_DARK, 2),
    "stop": rect(8, 8, 40, 40, RED, RED_DARK, 4, 2),
    "pause": rect(9, 7, 20, 41, BLUE, BLUE_DARK, 2, 2) + rect(28, 7, 39, 41, BLUE, BLUE_DARK, 2, 2),
    "resume": rect(5, 8, 13, 40, BLUE, BLUE_DARK, 2, 2) + polygon([(19, 8), (45, 24), (19, 40)], GREEN, GREEN_DARK, 2),
    "restart": line(arc(24, 25, 15, -45, -335), GREEN_DARK, 9) + line(arc(24, 25, 15, -45, -335), GREEN, 5.5)
    + polygon([(44, 5), (44, 21), (28, 19)], GREEN, GREEN_DARK, 1.6),
    "running": disc(24, 24, 20, GREEN, GREEN_DARK, 2) + polygon([(18, 13), (35, 24), (18, 35)], WHITE, WHITE, 1),
    "pending": rect(11, 4, 37, 9, "#7a5a2a", "#4a3410", 1.5, 1.2) + rect(11, 39, 37, 44, "#7a5a2a", "#4a3410", 1.5, 1.2)
    + polygon([(14, 9), (34, 9), (24, 24), (34, 39), (14, 39), (24, 24)], AMBER, AMBER_DARK, 1.6)
    + polygon([(18, 35), (30, 35), (24, 29)], "#fff3c4", "#fff3c4", 0.5),
    "unknown": disc(24, 24, 20, GREY, GREY_DARK, 2) + question_mark(WHITE),
    "about": disc(24, 24, 20, BLUE, BLUE_DARK, 2) + disc(24, 13.5, 3.2, WHITE, WHITE, 0.5)
    + rect(20.5, 20, 27.5, 37, WHITE, WHITE, 1.5, 0.5),
    "exit": disc(24, 24, 20, RED, RED_DARK, 2) + line(arc(24, 25, 11, -55, 235), WHITE, 4.2)
    + line([(24, 10), (24, 24)], WHITE, 4.2),
    "configure": line([(7, 13), (41, 13)], GREY_DARK, 3.5) + line([(7, 24), (41, 24)], GREY_DARK, 3.5)
    + line([(7, 35), (41, 35)], GREY_DARK, 3.5) + rect(27, 7, 35, 19, BLUE, BLUE_DARK, 2, 1.6)
    + rect(12, 18, 20, 30, GREEN, GREEN_DARK, 2, 1.6) + rect(24, 29, 32, 41, AMBER, AMBER_DARK, 2, 1.6),
    "tools": line([(17, 15), (17, 9), (31, 9), (31, 15)], "#3a3f47", 3.5) + rect(4, 15, 44, 42, RED, RED_DARK, 3, 2)
    + line([(4, 25), (44, 25)], RED_DARK, 1.6) + rect(20, 22, 28, 28, "#d9d9d9", "#555555", 1, 1.2),
    "event-viewer": polygon([(9, 4), (31, 4), (39, 12), (39, 44), (9, 44)], WHITE, "#4a4f57", 1.8)
    + polygon([(31, 4), (31, 12), (39, 12)], "#d9dde3", "#4a4f57", 1.2)
    + line([(14, 15), (26, 15)], "#7a8190", 2.2) + line([(14, 21), (33, 21)], "#7a8190", 2.2)
    + line([(14, 27), (33, 27)], "#7a8190", 2.2)
    + polygon([(34, 27), (46, 46), (22, 46)], "#f6c026", "#8a5a00", 1.6) + line([(34, 33), (34, 39)], "#3a2a00", 2.6)
    + disc(34, 42.5, 1.3, "#3a2a00", "#3a2a00", 0.3),
    "task-manager": monitor("#12263f") + line([(10, 26), (16, 24), (20, 27), (25, 16), (30, 22), (34, 18), (38, 20)],
                                              "#4be36b", 2.4),
    "services": gear(18, 28, 15, 8, BLUE, BLUE_DARK, width=1.4) + gear(35, 14, 10, 7, GREY, GREY_DARK, rotation=12,
                                                                      width=1.3),
    "all-services": gear(33, 13, 10, 7, AMBER, AMBER_DARK, width=1.3) + gear(13, 15, 10, 7, GREEN, GREEN_DARK, width=1.3)
    + gear(24, 32, 14, 8, BLUE, BLUE_DARK, width=1.4),
    "computer-management": monitor("#2d6cc0") + gear(35, 33, 11, 7, GREY, GREY_DARK, width=1.3),
    "session-zero": monitor("#1d3557") + f"fill none stroke '{WHITE}' stroke-width 3 ellipse 24,21 5.5,7.5 0,360 ",
    "load-services": polygon([(5, 18), (26, 18), (26, 8), (44, 24), (26, 40), (26, 30), (5, 30)], GREEN, GREEN_DARK, 2),
    "note": disc(24, 19, 14, "#ffe45c", "#9a7b00", 2) + rect(17, 31, 31, 39, "#9aa1ab", "#4a4f57", 1.5, 1.4)
    + line([(18, 35), (30, 35)], "#4a4f57", 1.2) + rect(20, 39, 28, 44, "#6b717a", "#3a3f47", 1.5, 1.2)
    + line([(20, 26), (22, 20), (24, 24), (26, 20), (28, 26)], "#b88a00", 1.6),
}


def render(name, mvg, folder, work):
    frames = []
    for size in SIZES:
        big = size * OVERSAMPLE
        frame = os.path.join(work, f"{name}-{size}.png")
        subprocess.run(["convert", "-size", f"{big}x{big}", "xc:none", "-draw", f"scale {big / 48},{big / 48} {mvg}",
                        "-filter", "Box", "-resize", f"{size}x{size}", f"png32:{frame}"], check=True)
        frames.append(frame)
    subprocess.run(["convert", *frames, os.path.join(folder, f"{name}.ico")], check=True)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "res", "icons")
    if not shutil.which("convert"):
        sys.exit("render-icons: ImageMagick's convert is missing (scripts/bootstrap.sh installs it)")
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, mvg in GLYPHS.items():
            render(name, mvg, folder, work)
    print(f"render-icons: {len(GLYPHS)} icons in {folder}")


if __name__ == "__main__":
    main()
