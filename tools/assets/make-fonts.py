#!/usr/bin/python3
"""Builds the page's three EB Garamond WOFF2 subsets from Debian's fonts-ebgaramond.

The Debian package ships the family as CFF-flavoured OpenType; the page wants
TrueType outlines, so the curves are converted to quadratic splines here, the
fonts are subset to the page's character set and layout features, renamed, and
given the vertical metrics of Times New Roman so their line boxes match it.

Usage: tools/assets/make-fonts.py [output-folder]   (default: Source/ui/public/fonts)
Needs: fonts-ebgaramond, python3-fonttools, python3-brotli.
"""
import os
import sys

from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._g_l_y_f import Glyph
from fontTools.ttLib.tables import ttProgram
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.otlLib.builder import buildStatTable
from fontTools import subset

SOURCE_DIR = "/usr/share/fonts/opentype/ebgaramond"

# (source file, style, PostScript name, weight, win ascent, win descent)
FACES = [
    ("EBGaramond12-Regular.otf", "Regular", "EBGaramond-Regular", 400, 985, 324, "EBGaramond-Regular.woff2"),
    ("EBGaramond12-Italic.otf", "Italic", "EBGaramondItalic-Italic", 400, 986, 337, "EBGaramond-Italic.woff2"),
    ("EBGaramond12-Bold.otf", "Bold", "EBGaramond-Bold", 700, 1039, 324, "EBGaramond-Bold.woff2"),
]

RANGES = [
    (0x0000, 0x0000), (0x000D, 0x000D), (0x0020, 0x007E), (0x00A0, 0x017F), (0x0192, 0x0192),
    (0x0218, 0x021B), (0x02BB, 0x02BC), (0x02C6, 0x02D1), (0x02D8, 0x02DD), (0x0300, 0x0308),
    (0x0327, 0x0327), (0x0329, 0x0329), (0x1E9E, 0x1E9E), (0x2000, 0x2016), (0x2018, 0x201A),
    (0x201C, 0x201E), (0x2020, 0x2022), (0x2024, 0x2027), (0x202A, 0x202A), (0x2030, 0x2030),
    (0x2032, 0x2037), (0x2039, 0x203A), (0x203C, 0x203E), (0x2044, 0x2044), (0x2047, 0x2049),
    (0x204B, 0x204B), (0x204E, 0x204E), (0x2057, 0x2057), (0x2060, 0x2060), (0x20AC, 0x20AC),
    (0x2116, 0x2116), (0x2122, 0x2122), (0x2190, 0x2199), (0x2212, 0x2212), (0x2215, 0x2215),
    (0x2260, 0x2260), (0x2264, 0x2265), (0x25B2, 0x25B3), (0x25B6, 0x25B7), (0x25BC, 0x25BD),
    (0x25C0, 0x25C0), (0x2619, 0x2619), (0x2766, 0x2767), (0xFB00, 0xFB06), (0xFEFF, 0xFEFF),
    (0xFFFD, 0xFFFD),
]

UPRIGHT_CODE_POINTS = sorted({c for lo, hi in RANGES for c in range(lo, hi + 1)})
ITALIC_CODE_POINTS = sorted((set(UPRIGHT_CODE_POINTS) - {0x00B2, 0x00B3, 0x00B9, 0x2027}) | {0x2017})

FEATURES = ["c2sc", "case", "liga", "lnum", "locl", "onum", "pnum", "smcp", "tnum", "kern", "mark"]

ASCENDER, DESCENDER, LINE_GAP = 891, -216, 42
USE_TYPO_METRICS = 1 << 7


def subset_font(font, code_points):
    options = subset.Options()
    options.layout_features = FEATURES
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6]
    options.name_languages = [0x409]
    options.notdef_outline = True
    options.hinting = False
    options.glyph_names = True
    options.drop_tables += ["FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=code_points)
    subsetter.subset(font)


def cff_to_glyf(font):
    """Replaces the CFF outlines by quadratic TrueType glyphs."""
    glyph_set = font.getGlyphSet()
    order = font.getGlyphOrder()
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, max_err=1.0, reverse_direction=True))
        glyphs[name] = pen.glyph()

    glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = glyphs
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    del font["CFF "]

    maxp = font["maxp"]
    maxp.tableVersion = 0x00010000
    for field in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements", "maxComponentDepth"):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    maxp.maxPoints = maxp.maxContours = maxp.maxCompositePoints = maxp.maxCompositeContours = 0

    font["head"].glyphDataFormat = 0
    font["head"].indexToLocFormat = 0
    font["post"].formatType = 2.0
    font["post"].extraNames = []
    font["post"].mapping = {}
    font.sfntVersion = "\x00\x01\x00\x00"

    # Smooth rendering at every size (the outlines carry no hints), and drop-out
    # control so thin serifs survive at small sizes.
    gasp = newTable("gasp")
    gasp.version = 1
    gasp.gaspRange = {0xFFFF: 0x000F}
    font["gasp"] = gasp
    prep = newTable("prep")
    prep.program = ttProgram.Program()
    prep.program.fromAssembly(["PUSHW[ ]", "511", "SCANCTRL[ ]", "PUSHB[ ]", "4", "SCANTYPE[ ]"])
    font["prep"] = prep


def add_control_glyphs(font):
    """Maps U+0000 and U+000D, which the source lacks, to empty glyphs (CR as wide as a space)."""
    glyf, hmtx = font["glyf"], font["hmtx"]
    cmap = font.getBestCmap()
    space_width = hmtx[cmap[0x20]][0]
    order = list(font.getGlyphOrder())
    for code, glyph_name, width in ((0x0000, "uni0000", 0), (0x000D, "nonmarkingreturn", space_width)):
        if code in cmap:
            continue
        if glyph_name not in order:
            order.append(glyph_name)
            glyf.glyphs[glyph_name] = Glyph()
            hmtx[glyph_name] = (width, 0)
        for table in font["cmap"].tables:
            if table.isUnicode():
                table.cmap[code] = glyph_name
    font.setGlyphOrder(order)
    glyf.glyphOrder = order


def ensure_gdef(font):
    """Gives a face whose source carries no glyph classes a GDEF that marks every glyph as a base."""
    if "GDEF" in font:
        return
    from fontTools.ttLib.tables import otTables
    gdef = otTables.GDEF()
    gdef.Version = 0x00010000
    gdef.GlyphClassDef = otTables.GlyphClassDef()
    gdef.GlyphClassDef.classDefs = {name: 1 for name in font.getGlyphOrder() if name != ".notdef"}
    gdef.AttachList = gdef.LigCaretList = gdef.MarkAttachClassDef = None
    table = newTable("GDEF")
    table.table = gdef
    font["GDEF"] = table


def set_names(font, style, ps_name, version):
    name = font["name"]
    family = "EB Garamond"
    full = family + " " + style
    keep = {0: None, 1: family, 2: style, 3: version + ";" + ps_name, 4: full, 5: version, 6: ps_name}
    copyright_line = name.getDebugName(0) or "Copyright 2010-2012 Georg Duffner (http://www.georgduffner.at)"
    name.names = []
    for name_id, text in keep.items():
        name.setName(copyright_line if name_id == 0 else text, name_id, 3, 1, 0x409)


def set_metrics(font, weight, win_ascent, win_descent):
    hhea = font["hhea"]
    hhea.ascent, hhea.descent, hhea.lineGap = ASCENDER, DESCENDER, LINE_GAP
    os2 = font["OS/2"]
    os2.version = 4
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = ASCENDER, DESCENDER, LINE_GAP
    os2.usWinAscent, os2.usWinDescent = win_ascent, win_descent
    os2.usWeightClass = weight
    os2.fsSelection |= USE_TYPO_METRICS


def add_stat(font, style, weight):
    italic = style == "Italic"
    buildStatTable(font, [
        {"tag": "wght", "name": "Weight",
         "values": [{"value": weight, "name": "Bold" if weight == 700 else "Regular",
                     "flags": 0 if weight == 700 else 0x2, **({"linkedValue": 700} if weight == 400 else {})}]},
        {"tag": "ital", "name": "Italic",
         "values": [{"value": 1 if italic else 0, "name": "Italic" if italic else "Roman",
                     "flags": 0 if italic else 0x2, **({} if italic else {"linkedValue": 1})}]},
    ])


def build(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for source, style, ps_name, weight, win_ascent, win_descent, out_name in FACES:
        font = TTFont(os.path.join(SOURCE_DIR, source))
        version = "Version %.3f" % font["head"].fontRevision
        code_points = ITALIC_CODE_POINTS if style == "Italic" else UPRIGHT_CODE_POINTS
        available = set(font.getBestCmap()) | {0x0000, 0x000D}
        missing = [c for c in code_points if c not in available]

        subset_font(font, code_points)
        cff_to_glyf(font)
        add_control_glyphs(font)
        ensure_gdef(font)
        set_names(font, style, ps_name, version)
        set_metrics(font, weight, win_ascent, win_descent)
        add_stat(font, style, weight)

        font.flavor = "woff2"
        path = os.path.join(out_dir, out_name)
        font.save(path)

        check = TTFont(path)
        features = sorted({r.FeatureTag for t in ("GSUB", "GPOS") if t in check
                           for r in check[t].table.FeatureList.FeatureRecord})
        print("%s: %d glyphs, %d code points (%d of the wanted set missing in the source), tables %s, features %s, %d bytes"
              % (out_name, len(check.getGlyphOrder()), len(check.getBestCmap()), len(missing),
                 " ".join(sorted(t for t in check.keys() if t != "GlyphOrder")), " ".join(features),
                 os.path.getsize(path)))
        if missing:
            print("  missing: " + " ".join("U+%04X" % c for c in missing))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.join(here, "..", "..", "Source", "ui", "public", "fonts")
    build(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else default_out))
