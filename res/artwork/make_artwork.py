#!/usr/bin/env python3
"""Draws the artwork of the upgrader's main window.

Writes into res/images/ (or the directory given as the first argument):

  background.png, background@2x.png        the 650 x 450 client area
  <button>_<state>.png, ...@2x.png         START, OPEN, EXIT in the states
                                           up, down, focus, disabled (79 x 25)
  icon_<n>.png                             the application icon, n = 16 ... 256

Everything is drawn here from primitives and the DejaVu fonts; the output is
byte-for-byte the same on every run (no timestamps or other metadata).

Each button picture is drawn on top of the part of the background it covers,
so its rounded corners blend into the window without a transparency mask.

Needs Pillow and the DejaVu fonts (Debian: python3-pil, fonts-dejavu-core).
"""

import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

# ---------------------------------------------------------------------------
# Geometry of the main window, in client pixels at 1x.

WIN_W, WIN_H = 650, 450

# (left, top, width, height)
BUTTONS = {
    "start": (549, 365, 79, 25),
    "open": (550, 268, 79, 25),
    "exit": (550, 415, 79, 25),
}
PATH_FIELD = (223, 270, 322, 21)
PROGRESS = (297, 326, 270, 10)
STATUS = (297, 305, 260, 17)

# Rectangles kept as dialog units in the window template, converted with the
# usual base units of an 8 pt dialog font (6 x 13 pixels per 4 x 8 units).
def _du(x, y, w, h, bx=6, by=13):
    def rx(v):
        return (v * bx * 2 + 4) // 8          # MulDiv(v, bx, 4), rounded

    def ry(v):
        return (v * by * 2 + 8) // 16         # MulDiv(v, by, 8), rounded
    left, top = rx(x), ry(y)
    return (left, top, rx(x + w) - left, ry(y + h) - top)


LOGO = _du(249, 11, 163, 36)          # click area of the maker's logo
PORT_SETUP = _du(155, 20, 54, 20)     # development-only push button
DEV_BOX_1 = _du(10, 79, 139, 16)      # development-only check boxes
DEV_BOX_2 = _du(10, 94, 76, 16)

# the panel that holds the path field, status, progress and buttons
CARD = (12, 248, WIN_W - 24, WIN_H - 248 + 12)     # runs off the bottom edge

STATUS_BG = (97, 97, 97)
STATUS_FG = (230, 230, 230)

# ---------------------------------------------------------------------------
# Palette

BG_TOP = (38, 42, 48)
BG_BOTTOM = (27, 30, 34)
HEAD_TOP = (52, 57, 64)
HEAD_BOTTOM = (41, 45, 51)
CARD_TOP = (47, 51, 57)
CARD_BOTTOM = (40, 44, 49)
CARD_EDGE = (63, 68, 76)
WELL = (24, 26, 29)
WELL_EDGE = (16, 17, 19)
TRACK = (34, 37, 41)
ACCENT = (70, 160, 196)
ACCENT_LIGHT = (140, 212, 240)
ACCENT_DARK = (36, 104, 136)
TEXT = (232, 235, 238)
TEXT_DIM = (160, 168, 177)
TEXT_FAINT = (118, 126, 135)

SS = 4            # supersampling factor of every drawing

# ---------------------------------------------------------------------------
# Fonts

_FONT_DIRS = ("/usr/share/fonts", "/usr/local/share/fonts",
              os.path.expanduser("~/.local/share/fonts"))
_font_files = {}


def _font_file(name):
    if name not in _font_files:
        env_dir = os.environ.get("VZ_FONT_DIR")
        for top in ((env_dir,) if env_dir else ()) + _FONT_DIRS:
            for root, _dirs, files in sorted(os.walk(top)):
                if name in files:
                    _font_files[name] = os.path.join(root, name)
                    break
            if name in _font_files:
                break
        else:
            sys.exit("font %s not found (install fonts-dejavu-core)" % name)
    return _font_files[name]


def font(px, bold=False, scale=SS):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    return ImageFont.truetype(_font_file(name), round(px * scale))


# ---------------------------------------------------------------------------
# Drawing helpers. All coordinates are 1x pixels, scaled by SS here.

def S(v):
    return v * SS


def box(x, y, w, h):
    return (S(x), S(y), S(x + w) - 1, S(y + h) - 1)


def lerp(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))


def vgradient(size, top, bottom):
    w, h = size
    img = Image.new("RGB", (1, h))
    for yy in range(h):
        img.putpixel((0, yy), lerp(top, bottom, yy / max(1, h - 1)))
    return img.resize((w, h), Image.NEAREST)


def rounded_mask(size, radius, inset=0.0):
    m = Image.new("L", size, 0)
    ImageDraw.Draw(m).rounded_rectangle(
        (inset, inset, size[0] - 1 - inset, size[1] - 1 - inset),
        radius=max(0, radius - inset), fill=255)
    return m


def paste_gradient(img, rect, top, bottom, radius=0):
    x0, y0, x1, y1 = rect
    size = (x1 - x0 + 1, y1 - y0 + 1)
    grad = vgradient(size, top, bottom)
    mask = rounded_mask(size, radius) if radius else None
    img.paste(grad, (x0, y0), mask)


def text_spaced(draw, xy, s, fnt, fill, spacing=0.0, anchor="ls"):
    """Draws s with extra letter spacing (1x pixels); anchor l/m/r + s/m."""
    sp = S(spacing)
    total = sum(fnt.getlength(c) for c in s) + sp * (len(s) - 1)
    x, y = xy
    if anchor[0] == "m":
        x -= total / 2
    elif anchor[0] == "r":
        x -= total
    for c in s:
        draw.text((x, y), c, font=fnt, fill=fill, anchor="l" + anchor[1])
        x += fnt.getlength(c) + sp
    return total


def soft_shadow(img, rect, radius, blur, offset=(0, 0), opacity=120):
    """Darkens the area around rect as if it were lifted off the surface."""
    m = Image.new("L", img.size, 0)
    x0, y0, x1, y1 = rect
    ImageDraw.Draw(m).rounded_rectangle(
        (x0 + offset[0], y0 + offset[1], x1 + offset[0], y1 + offset[1]),
        radius=radius, fill=opacity)
    m = m.filter(ImageFilter.GaussianBlur(blur))
    img.paste(Image.new("RGB", img.size, (0, 0, 0)), (0, 0), m)


# ---------------------------------------------------------------------------
# The maker's mark: a handset with its antenna, circled by an orbit with a
# satellite on it, on a round badge.

def draw_mark(size, simple=False, badge=True):
    """Returns an RGBA image of the mark, size x size pixels (drawn big)."""
    n = size
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    c = n / 2
    disc_mask = Image.new("L", (n, n), 0)
    ImageDraw.Draw(disc_mask).ellipse((0, 0, n - 1, n - 1), fill=255)
    if badge:
        disc = vgradient((n, n), (86, 180, 216), (28, 90, 122)).convert("RGBA")
        img.paste(disc, (0, 0), disc_mask)
        rim = Image.new("L", (n, n), 0)
        ImageDraw.Draw(rim).ellipse((0, 0, n - 1, n - 1), outline=130,
                                    width=max(1, round(n * 0.025)))
        img.paste((176, 228, 246, 255), (0, 0), rim)

    white = Image.new("RGBA", (n, n), (247, 250, 252, 255))
    tilt = 24                      # degrees, counter-clockwise

    # Handset: an upright rounded slab with a thick stub antenna on its
    # right shoulder, a screen and (when there is room) two key rows.
    body = Image.new("L", (n, n), 0)
    bd = ImageDraw.Draw(body)
    bw, bh = n * 0.27, n * 0.44
    bx0, by0 = c - bw / 2, c - bh / 2 + n * 0.08
    bd.rounded_rectangle((bx0, by0, bx0 + bw, by0 + bh), radius=bw * 0.26, fill=255)
    aw = bw * 0.30
    ax1 = bx0 + bw * 0.90
    bd.rounded_rectangle((ax1 - aw, by0 - n * 0.16, ax1, by0 + bw * 0.3),
                         radius=aw / 2, fill=255)
    cut = Image.new("L", (n, n), 0)
    cd = ImageDraw.Draw(cut)
    sy0 = by0 + bh * 0.15
    cd.rounded_rectangle((bx0 + bw * 0.19, sy0, bx0 + bw * 0.81, sy0 + bh * 0.30),
                         radius=bw * 0.07, fill=255)
    if not simple:
        for i in range(3):
            ky = by0 + bh * (0.58 + 0.11 * i)
            for j in range(3):
                kx = bx0 + bw * (0.30 + 0.20 * j)
                rr = bw * 0.055
                cd.ellipse((kx - rr, ky - rr, kx + rr, ky + rr), fill=255)
    body = ImageChops.subtract(body, cut)

    # Orbit: an ellipse around the handset. Its far half (the upper half
    # before tilting) passes behind the handset, its near half in front.
    orbit = Image.new("L", (n, n), 0)
    ow = max(1, round(n * (0.042 if not simple else 0.07)))
    ex0, ey0, ex1, ey1 = n * 0.09, n * 0.38, n * 0.91, n * 0.62
    ImageDraw.Draw(orbit).ellipse((ex0, ey0, ex1, ey1), outline=255, width=ow)
    far = Image.new("L", (n, n), 0)
    ImageDraw.Draw(far).rectangle((0, 0, n, c), fill=255)
    behind = ImageChops.multiply(orbit, far).rotate(tilt, resample=Image.BICUBIC, center=(c, c))
    front = ImageChops.multiply(orbit, ImageChops.invert(far)).rotate(
        tilt, resample=Image.BICUBIC, center=(c, c))

    grow = _odd(n * (0.06 if not simple else 0.08))
    behind = ImageChops.subtract(behind, body.filter(ImageFilter.MaxFilter(grow)))
    img.paste(white, (0, 0), behind)
    img.paste(white, (0, 0), body)
    # the near half is set off from the handset by a thin channel
    channel = ImageChops.multiply(front.filter(ImageFilter.MaxFilter(grow)), body)
    img.paste((36, 112, 148, 255), (0, 0), channel)
    img.paste(white, (0, 0), front)

    # the satellite, riding the far half of the orbit on the right
    t = math.radians(-28)
    a = (ex1 - ex0) / 2 - ow / 2
    b = (ey1 - ey0) / 2 - ow / 2
    qx, qy = a * math.cos(t), b * math.sin(t)
    ang = math.radians(-tilt)
    px = c + qx * math.cos(ang) - qy * math.sin(ang)
    py = c + qx * math.sin(ang) + qy * math.cos(ang)
    sat = Image.new("L", (n, n), 0)
    r = n * (0.062 if not simple else 0.09)
    ImageDraw.Draw(sat).ellipse((px - r, py - r, px + r, py + r), fill=255)
    # a ring of the badge colour keeps it clear of the orbit line
    if badge:
        hr = r + n * 0.03
        halo = Image.new("L", (n, n), 0)
        ImageDraw.Draw(halo).ellipse((px - hr, py - hr, px + hr, py + hr), fill=255)
        img.paste(disc, (0, 0), ImageChops.multiply(halo, disc_mask))
    img.paste(white, (0, 0), sat)
    if badge:
        img.putalpha(ImageChops.multiply(img.getchannel("A"), disc_mask))
    return img


def _odd(v):
    v = max(3, int(round(v)))
    return v if v % 2 else v + 1


# ---------------------------------------------------------------------------
# Background

def draw_background():
    W, H = S(WIN_W), S(WIN_H)
    img = vgradient((W, H), BG_TOP, BG_BOTTOM)
    d = ImageDraw.Draw(img)

    # -- a planet's limb and an orbit, very quiet, across the middle band
    # (kept inside the band: nothing of it shows around the control card)
    band = vgradient((1, H), (0,), (0,)).convert("L")
    for yy in range(S(96), S(CARD[1])):
        band.putpixel((0, yy), round(255 * min(1.0, (S(CARD[1]) - yy) / S(26))))
    band = band.resize((W, H), Image.NEAREST)
    glow = Image.new("L", (W, H), 0)
    gd = ImageDraw.Draw(glow)
    cx, cy, r = S(-60), S(700), S(560)
    gd.ellipse((cx - r, cy - r, cx + r, cy + r), fill=255)
    planet = vgradient((W, H), (44, 58, 70), (30, 36, 42))
    img.paste(planet, (0, 0), ImageChops.multiply(glow, band))
    rim = Image.new("L", (W, H), 0)
    rd = ImageDraw.Draw(rim)
    rd.ellipse((cx - r, cy - r, cx + r, cy + r), outline=255, width=S(2))
    rim = rim.filter(ImageFilter.GaussianBlur(S(3)))
    img.paste(Image.new("RGB", (W, H), (90, 160, 196)), (0, 0),
              ImageChops.multiply(ImageChops.multiply(rim, Image.new("L", (W, H), 120)), band))
    thin = Image.new("L", (W, H), 0)
    ImageDraw.Draw(thin).ellipse((cx - r, cy - r, cx + r, cy + r), outline=110, width=S(1))
    img.paste(Image.new("RGB", (W, H), (120, 190, 222)), (0, 0), ImageChops.multiply(thin, band))

    # orbit line, dashed
    orbit = Image.new("L", (W, H), 0)
    od = ImageDraw.Draw(orbit)
    ocx, ocy, orx, ory = S(250), S(470), S(560), S(300)
    steps = 240
    for i in range(steps):
        if i % 2:
            continue
        a0 = math.pi + math.pi * i / steps
        a1 = math.pi + math.pi * (i + 1) / steps
        od.line((ocx + orx * math.cos(a0), ocy + ory * math.sin(a0),
                 ocx + orx * math.cos(a1), ocy + ory * math.sin(a1)),
                fill=70, width=S(1))
    img.paste(Image.new("RGB", (W, H), (150, 200, 225)), (0, 0), ImageChops.multiply(orbit, band))

    # a sprinkle of faint stars in the middle band (fixed seed)
    rng = random.Random(7)
    for _ in range(70):
        x = rng.uniform(8, WIN_W - 8)
        y = rng.uniform(104, 240)
        # keep them off the title block on the right
        if x > 360 and y < 172:
            continue
        rr = rng.choice((0.5, 0.6, 0.8, 1.0))
        v = rng.randint(70, 150)
        d.ellipse((S(x - rr), S(y - rr), S(x + rr), S(y + rr)),
                  fill=(v, v + 8, v + 16))

    # -- header band
    head_h = 96
    paste_gradient(img, box(0, 0, WIN_W, head_h), HEAD_TOP, HEAD_BOTTOM)
    d.rectangle(box(0, head_h, WIN_W, 1), fill=(20, 22, 25))
    d.rectangle(box(0, head_h - 1, WIN_W, 1), fill=(58, 63, 70))
    # an accent hairline fading out to both sides
    line = Image.new("L", (W, S(2)), 0)
    for xx in range(W):
        t = xx / (W - 1)
        line.putpixel((xx, 0), round(255 * max(0.0, math.sin(math.pi * t)) ** 1.6))
    line.paste(line.crop((0, 0, W, 1)), (0, 1))
    img.paste(Image.new("RGB", (W, S(2)), ACCENT), (0, S(head_h + 1)), line)

    # product name, left of the header
    x0 = 24
    d.text((S(x0), S(52)), "VZ-MINI", font=font(31, bold=True), fill=TEXT, anchor="ls")
    text_spaced(d, (S(x0 + 2), S(74)), "UPGRADER", font(11, bold=True),
                ACCENT_LIGHT, spacing=4.2)

    # maker's logo inside its click area
    lx, ly, lw, lh = LOGO
    mark_px = 50
    mark = draw_mark(S(mark_px))
    word = font(29, bold=True)
    group = mark_px + 12 + word.getlength("Velmora") / SS
    mx = round(lx + (lw - group) / 2)
    my = ly + (lh - mark_px) // 2
    soft_shadow(img, (S(mx), S(my + 1), S(mx + mark_px), S(my + mark_px + 1)),
                S(mark_px // 2), S(2), opacity=140)
    img.paste(mark, (S(mx), S(my)), mark)
    tx = mx + mark_px + 12
    d.text((S(tx - 1), S(ly + 37)), "Velmora", font=word, fill=TEXT, anchor="ls")
    text_spaced(d, (S(tx + 1), S(ly + 52)), "SATELLITE HANDSETS", font(8.6),
                TEXT_DIM, spacing=1.9)

    # -- title in the middle band, right aligned
    rx = WIN_W - 24
    d.text((S(rx), S(134)), "Velmora VZ-MINI Upgrader", font=font(19, bold=True),
           fill=TEXT, anchor="rs")
    d.text((S(rx), S(156)), "Firmware upgrade for the VZ-MINI satellite handset",
           font=font(11), fill=TEXT_DIM, anchor="rs")

    # -- the control card
    cr = box(*CARD)
    soft_shadow(img, cr, S(8), S(6), offset=(0, S(2)), opacity=150)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(cr, radius=S(8), fill=CARD_EDGE)
    inner = (cr[0] + S(1), cr[1] + S(1), cr[2] - S(1), cr[3] - S(1))
    paste_gradient(img, inner, CARD_TOP, CARD_BOTTOM, radius=S(7))
    d.line((inner[0] + S(7), inner[1], inner[2] - S(7), inner[1]), fill=(72, 78, 86), width=S(1))

    lab = font(11, bold=True)

    # path field well
    px, py, pw, ph = PATH_FIELD
    well(d, (px, py, pw, ph))
    d.text((S(px - 10), S(py + ph / 2 + 4)), "Firmware file", font=lab, fill=TEXT_DIM, anchor="rs")

    # status and progress sit in one recessed display
    sx, sy, sw, sh = STATUS
    gx, gy, gw, gh = PROGRESS
    disp = (sx - 6, sy - 6, max(sx + sw, gx + gw) - (sx - 6) + 6, gy + gh + 6 - (sy - 6))
    dr = box(*disp)
    d.rounded_rectangle((dr[0] - S(1), dr[1] - S(1), dr[2] + S(1), dr[3] + S(1)),
                        radius=S(4), fill=(58, 63, 70))
    d.rounded_rectangle(dr, radius=S(4), fill=WELL_EDGE)
    d.rounded_rectangle((dr[0] + S(1), dr[1] + S(1), dr[2] - S(1), dr[3] - S(1)),
                        radius=S(3), fill=WELL)
    # the status line's own colour, exactly under the control
    d.rectangle(box(sx - 1, sy - 1, sw + 2, sh + 2), fill=(70, 70, 70))
    d.rectangle(box(sx, sy, sw, sh), fill=STATUS_BG)
    # progress track
    d.rectangle(box(gx - 1, gy - 1, gw + 2, gh + 2), fill=(12, 13, 15))
    d.rectangle(box(gx, gy, gw, gh), fill=TRACK)
    d.text((S(disp[0] - 10), S(sy + sh / 2 + 4)), "Status", font=lab, fill=TEXT_DIM, anchor="rs")
    d.text((S(disp[0] - 10), S(gy + gh / 2 + 4)), "Progress", font=lab, fill=TEXT_DIM, anchor="rs")

    # separator between the controls and the instructions
    sep_y = 352
    d.line((S(28), S(sep_y), S(530), S(sep_y)), fill=(30, 33, 37), width=S(1))
    d.line((S(28), S(sep_y + 1), S(530), S(sep_y + 1)), fill=(58, 63, 70), width=S(1))
    # and between the instructions and the START / EXIT column
    d.line((S(536), S(362), S(536), S(436)), fill=(30, 33, 37), width=S(1))
    d.line((S(537), S(362), S(537), S(436)), fill=(58, 63, 70), width=S(1))

    steps = (
        "Connect the charged VZ-MINI to this PC with its data cable.",
        "Choose the firmware file with OPEN, or drop it on this window.",
        "Press START and keep the cable in until the upgrade completes.",
    )
    body = font(11)
    num = font(10, bold=True)
    for i, s in enumerate(steps):
        cy = 374 + i * 25
        r = 8
        cx = 38
        d.ellipse((S(cx - r), S(cy - r), S(cx + r), S(cy + r)), fill=ACCENT_DARK)
        d.ellipse((S(cx - r + 1), S(cy - r + 1), S(cx + r - 1), S(cy + r - 1)), fill=ACCENT)
        d.text((S(cx), S(cy + 0.5)), str(i + 1), font=num, fill=(255, 255, 255), anchor="mm")
        d.text((S(56), S(cy + 4)), s, font=body, fill=TEXT, anchor="ls")

    return img


def flat_wells(img, k):
    """Refills the control rectangles after scaling down, whose filter rings
    slightly at sharp edges: the status line must be exactly its colour."""
    d = ImageDraw.Draw(img)
    for (x, y, w, h), fill in ((STATUS, STATUS_BG), (PATH_FIELD, WELL),
                               (PROGRESS, TRACK)):
        d.rectangle((x * k, y * k, (x + w) * k - 1, (y + h) * k - 1), fill=fill)
    return img


def well(d, rect):
    """A recessed slot 2 px larger than the control that sits in it."""
    x, y, w, h = rect
    d.rectangle(box(x - 2, y - 2, w + 4, h + 4), fill=(64, 69, 77))     # lower lip
    d.rectangle(box(x - 2, y - 2, w + 4, h + 3), fill=WELL_EDGE)
    d.rectangle(box(x - 1, y - 1, w + 2, h + 2), fill=(30, 32, 36))
    d.rectangle(box(x, y, w, h), fill=WELL)


# ---------------------------------------------------------------------------
# Buttons

BUTTON_STYLE = {
    # up gradient top, bottom; border
    "primary": ((78, 168, 204), (40, 116, 152), (20, 60, 82)),
    "neutral": ((88, 95, 104), (62, 67, 75), (22, 24, 27)),
}
LABELS = {"start": ("START", "primary"), "open": ("OPEN", "neutral"),
          "exit": ("EXIT", "neutral")}


def draw_button(bg, name, state):
    x, y, w, h = BUTTONS[name]
    img = bg.crop(box(x, y, w, h)[:2] + (S(x + w), S(y + h)))
    label, style = LABELS[name]
    top, bottom, edge = BUTTON_STYLE[style]
    W, H = img.size
    d = ImageDraw.Draw(img)
    rad = S(5)
    outer = (0, 0, W - 1, H - 1)
    inner = (S(1), S(1), W - 1 - S(1), H - 1 - S(1))
    shift = 0
    fg = (255, 255, 255)
    if state == "disabled":
        top, bottom, edge = (64, 67, 72), (56, 59, 64), (36, 38, 42)
        fg = (124, 129, 136)
    elif state == "down":
        top, bottom = lerp(bottom, (0, 0, 0), 0.25), lerp(top, (0, 0, 0), 0.22)
        shift = 1
    d.rounded_rectangle(outer, radius=rad, fill=edge)
    paste_gradient(img, inner, top, bottom, radius=rad - S(1))
    d = ImageDraw.Draw(img)
    if state in ("up", "focus"):
        # top highlight
        hl = lerp(top, (255, 255, 255), 0.35)
        d.line((inner[0] + rad, inner[1], inner[2] - rad, inner[1]), fill=hl, width=S(1))
    elif state == "down":
        # inner shadow along the top
        d.line((inner[0] + rad, inner[1], inner[2] - rad, inner[1]),
               fill=lerp(top, (0, 0, 0), 0.45), width=round(S(1.5)))
    if state == "focus":
        ring = (S(2), S(2), W - 1 - S(2), H - 1 - S(2))
        d.rounded_rectangle(ring, radius=rad - S(2), outline=(196, 236, 252), width=round(S(1.5)))

    fnt = font(11.5, bold=True)
    cx = W / 2 + S(shift)
    base = H / 2 + S(4.2) + S(shift)
    tw = fnt.getlength(label)
    x0 = cx - tw / 2
    if state != "disabled":
        d.text((cx, base + S(1)), label, font=fnt, fill=lerp(bottom, (0, 0, 0), 0.5), anchor="ms")
    d.text((cx, base), label, font=fnt, fill=fg, anchor="ms")
    uw = fnt.getlength(label[0])
    d.rectangle((round(x0), round(base + S(1.5)), round(x0 + uw), round(base + S(2.5)) - 1), fill=fg)
    return img


# ---------------------------------------------------------------------------
# Icon

def draw_icon(px):
    big = 1024
    simple = px <= 24
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    # a dark outer ring keeps the badge readable on light desktops
    ImageDraw.Draw(img).ellipse((0, 0, big - 1, big - 1), fill=(18, 44, 60, 255))
    m = big - 2 * round(big * (0.035 if not simple else 0.055))
    mark = draw_mark(m, simple=simple)
    off = (big - m) // 2
    img.paste(mark, (off, off), mark)
    return img.resize((px, px), Image.LANCZOS)


# ---------------------------------------------------------------------------

def save(img, path):
    # Pillow writes no time or text chunks unless asked to.
    img.save(path, format="PNG", optimize=False, compress_level=9)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "images")
    os.makedirs(out, exist_ok=True)

    bg = draw_background()
    for k, name in ((1, "background.png"), (2, "background@2x.png")):
        save(flat_wells(bg.resize((WIN_W * k, WIN_H * k), Image.LANCZOS), k),
             os.path.join(out, name))

    for name, (_x, _y, w, h) in BUTTONS.items():
        for state in ("up", "down", "focus", "disabled"):
            b = draw_button(bg, name, state)
            save(b.resize((w, h), Image.LANCZOS), os.path.join(out, "%s_%s.png" % (name, state)))
            save(b.resize((w * 2, h * 2), Image.LANCZOS),
                 os.path.join(out, "%s_%s@2x.png" % (name, state)))

    for px in (16, 24, 32, 48, 64, 128, 256):
        save(draw_icon(px), os.path.join(out, "icon_%d.png" % px))


if __name__ == "__main__":
    main()
