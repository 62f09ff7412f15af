#!/usr/bin/python3
"""Draws the page's decorative plate, img/insects.png: thirteen numbered flies in
browns and ochres, in the manner of a natural-history plate, on a transparent
background (634 x 868, 8-bit RGBA, 2835 pixels per metre, one image-data chunk,
XMP metadata).

Usage: tools/assets/make-insects.py [output.png]   (default: Source/ui/public/img/insects.png)
Needs: python3-cairo, python3-numpy.
"""
import math
import os
import random
import struct
import sys
import zlib

import cairo
import numpy

WIDTH, HEIGHT = 634, 868
PIXELS_PER_METRE = 2835

INK = (0.24, 0.17, 0.11)
PALETTES = [
    # body, abdomen bands, wing tint
    ((0.36, 0.24, 0.13), (0.55, 0.38, 0.18), (0.78, 0.66, 0.45)),
    ((0.47, 0.31, 0.14), (0.71, 0.52, 0.22), (0.82, 0.71, 0.50)),
    ((0.30, 0.21, 0.14), (0.62, 0.45, 0.20), (0.74, 0.63, 0.44)),
    ((0.55, 0.37, 0.16), (0.80, 0.60, 0.28), (0.85, 0.76, 0.55)),
    ((0.40, 0.27, 0.17), (0.66, 0.47, 0.25), (0.79, 0.69, 0.52)),
]

# Centres of the thirteen figures (rows of 3, 4, 3, 3) and their scale.
LAYOUT = [
    (140, 180, 1.05), (310, 170, 0.85), (475, 185, 1.10),
    (110, 375, 0.80), (245, 370, 0.95), (380, 380, 0.75), (505, 370, 0.90),
    (150, 550, 1.10), (315, 560, 0.80), (475, 545, 1.00),
    (135, 692, 0.90), (305, 684, 1.15), (480, 692, 0.85),
]


def ellipse(ctx, cx, cy, rx, ry):
    ctx.save()
    ctx.translate(cx, cy)
    ctx.scale(rx, ry)
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.restore()


def wing(ctx, rnd, side, length, width, tint):
    """One wing hinged at the origin, sweeping back and out to one side."""
    ctx.save()
    ctx.scale(side, 1)
    ctx.rotate(math.radians(rnd.uniform(28, 62)))
    ctx.move_to(0, 0)
    ctx.curve_to(width * 0.9, length * 0.12, width * 1.1, length * 0.75, width * 0.35, length)
    ctx.curve_to(-width * 0.15, length * 1.02, -width * 0.35, length * 0.6, 0, 0)
    ctx.close_path()
    ctx.set_source_rgba(*tint, 0.55)
    ctx.fill_preserve()
    ctx.set_source_rgba(*INK, 0.85)
    ctx.set_line_width(0.9)
    ctx.stroke()
    # Veins: a few long veins from the hinge and two cross-veins.
    ctx.set_line_width(0.55)
    for k in range(4):
        t = 0.18 + 0.2 * k
        ctx.move_to(0, 0)
        ctx.curve_to(width * t, length * 0.3, width * (t + 0.15), length * 0.7, width * (0.15 + 0.22 * k), length * (0.92 - 0.04 * k))
        ctx.stroke()
    for t in (0.45, 0.68):
        ctx.move_to(width * 0.2, length * t)
        ctx.line_to(width * 0.75, length * (t + 0.05))
        ctx.stroke()
    ctx.restore()


def leg(ctx, rnd, side, x, y, spread, length):
    ctx.save()
    ctx.scale(side, 1)
    ctx.set_source_rgba(*INK, 0.95)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    angle = math.radians(spread + rnd.uniform(-8, 8))
    kx, ky = x + math.cos(angle) * length * 0.45, y + math.sin(angle) * length * 0.45
    bend = angle + math.radians(rnd.uniform(25, 45)) * (1 if spread < 0 else -1) * -1
    fx, fy = kx + math.cos(bend) * length * 0.55, ky + math.sin(bend) * length * 0.55
    ctx.set_line_width(1.6)
    ctx.move_to(x, y)
    ctx.line_to(kx, ky)
    ctx.stroke()
    ctx.set_line_width(1.0)
    ctx.move_to(kx, ky)
    ctx.line_to(fx, fy)
    ctx.stroke()
    # Tarsal hairs.
    ctx.set_line_width(0.5)
    for k in range(3):
        t = 0.4 + 0.2 * k
        px, py = kx + (fx - kx) * t, ky + (fy - ky) * t
        ctx.move_to(px, py)
        ctx.line_to(px + 2.5, py - 1.5)
        ctx.stroke()
    ctx.restore()


def fly(ctx, rnd, scale, palette):
    body, band, tint = palette
    ctx.save()
    ctx.scale(scale, scale)

    # Legs first, under the body: three pairs from the thorax.
    for side in (-1, 1):
        leg(ctx, rnd, side, 6, -6, -40, 42)
        leg(ctx, rnd, side, 7, 0, 5, 40)
        leg(ctx, rnd, side, 6, 6, 50, 46)

    # Wings, folded back over the abdomen.
    for side in (-1, 1):
        ctx.save()
        ctx.translate(side * 5, -4)
        wing(ctx, rnd, side, rnd.uniform(58, 70), rnd.uniform(22, 28), tint)
        ctx.restore()

    # Abdomen with banded segments.
    abd_len = rnd.uniform(30, 38)
    ellipse(ctx, 0, 10 + abd_len / 2, rnd.uniform(11, 14), abd_len / 2)
    ctx.set_source_rgb(*band)
    ctx.fill_preserve()
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(1.0)
    ctx.stroke()
    ctx.set_line_width(0.8)
    for k in range(1, 5):
        y = 10 + abd_len * k / 5
        half = math.sqrt(max(0.0, 1 - ((y - 10 - abd_len / 2) / (abd_len / 2)) ** 2)) * 12.5
        ctx.move_to(-half, y)
        ctx.curve_to(-half / 2, y + 2.5, half / 2, y + 2.5, half, y)
        ctx.set_source_rgba(*body, 0.9)
        ctx.stroke()
    # Stippled shading along one side.
    ctx.set_source_rgba(*INK, 0.6)
    for _ in range(40):
        a = rnd.uniform(0.2, 2.6)
        r = rnd.uniform(0.55, 0.95)
        ctx.arc(math.cos(a) * 11 * r, 10 + abd_len / 2 + math.sin(a) * abd_len / 2 * r, 0.45, 0, 2 * math.pi)
        ctx.fill()

    # Thorax with bristles.
    ellipse(ctx, 0, 0, 11, 12)
    ctx.set_source_rgb(*body)
    ctx.fill_preserve()
    ctx.set_source_rgb(*INK)
    ctx.set_line_width(1.0)
    ctx.stroke()
    ctx.set_line_width(0.5)
    for k in range(14):
        a = -math.pi / 2 + (k - 6.5) * 0.32
        ctx.move_to(math.cos(a) * 9, math.sin(a) * 10)
        ctx.line_to(math.cos(a) * 14, math.sin(a) * 15)
        ctx.stroke()
    for x in (-4, 0, 4):
        ctx.move_to(x, -9)
        ctx.line_to(x * 1.1, 8)
        ctx.set_source_rgba(*INK, 0.5)
        ctx.stroke()

    # Head with the compound eyes and antennae.
    ellipse(ctx, 0, -17, 9, 6.5)
    ctx.set_source_rgb(*body)
    ctx.fill_preserve()
    ctx.set_source_rgb(*INK)
    ctx.stroke()
    for side in (-1, 1):
        ellipse(ctx, side * 6, -18, 4.2, 5.2)
        ctx.set_source_rgb(0.45, 0.18, 0.08)
        ctx.fill_preserve()
        ctx.set_source_rgb(*INK)
        ctx.stroke()
        ctx.set_line_width(0.7)
        ctx.move_to(side * 2, -23)
        ctx.line_to(side * 4, -29)
        ctx.line_to(side * 3, -32)
        ctx.stroke()
        ctx.set_line_width(1.0)

    ctx.restore()


def numeral(ctx, n, x, y):
    ctx.select_font_face("serif", cairo.FONT_SLANT_ITALIC, cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(17)
    text = str(n)
    extents = ctx.text_extents(text)
    ctx.move_to(x - extents.width / 2 - extents.x_bearing, y)
    ctx.set_source_rgb(*INK)
    ctx.show_text(text)


def draw():
    rnd = random.Random(1871)
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, WIDTH, HEIGHT)
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    for index, (cx, cy, scale) in enumerate(LAYOUT):
        ctx.save()
        ctx.translate(cx, cy)
        ctx.rotate(math.radians(rnd.uniform(-28, 28)))
        fly(ctx, rnd, scale * 1.3, PALETTES[index % len(PALETTES)])
        ctx.restore()
        numeral(ctx, index + 1, cx, cy + 100 * scale)
    surface.flush()
    return surface


def straight_rgba(surface):
    """Cairo keeps premultiplied native-endian ARGB; PNG wants straight RGBA."""
    data = numpy.frombuffer(surface.get_data(), dtype=numpy.uint8).reshape(HEIGHT, surface.get_stride())
    bgra = data[:, : WIDTH * 4].reshape(HEIGHT, WIDTH, 4).astype(numpy.float64)
    alpha = bgra[:, :, 3:4]
    safe = numpy.where(alpha > 0, alpha, 1)
    rgb = numpy.where(alpha > 0, numpy.clip(numpy.rint(bgra[:, :, 2::-1] * 255 / safe), 0, 255), 0)
    return numpy.concatenate([rgb, alpha], axis=2).astype(numpy.uint8)


XMP = """<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Plate of thirteen flies</rdf:li></rdf:Alt></dc:title>
   <dc:description><rdf:Alt><rdf:li xml:lang="x-default">Decorative plate of the Kestrune editor, drawn by tools/assets/make-insects.py</rdf:li></rdf:Alt></dc:description>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="r"?>"""


def chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload) & 0xFFFFFFFF)


def write_png(path, rgba):
    raw = b"".join(b"\x00" + rgba[y].tobytes() for y in range(HEIGHT))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
    png += chunk(b"pHYs", struct.pack(">IIB", PIXELS_PER_METRE, PIXELS_PER_METRE, 1))
    png += chunk(b"iTXt", b"XML:com.adobe.xmp\x00\x00\x00\x00\x00" + XMP.encode("utf-8"))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.join(here, "..", "..", "Source", "ui", "public", "img", "insects.png")
    path = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else default_out)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    rgba = straight_rgba(draw())
    write_png(path, rgba)
    opaque = rgba[:, :, 3] > 0
    ys, xs = numpy.nonzero(opaque)
    print("%s: %d bytes, %.1f%% transparent, figures within x %d..%d, y %d..%d"
          % (path, os.path.getsize(path), 100.0 * (1 - opaque.mean()), xs.min(), xs.max(), ys.min(), ys.max()))


if __name__ == "__main__":
    main()
