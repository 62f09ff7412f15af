#!/usr/bin/python3
"""Builds the page's three EB Garamond WOFF2 subsets from the family's static TrueType
instances at font version 1.003 (npm package @expo-google-fonts/eb-garamond, pinned in
package.json and installed by scripts/install-node-deps).

Each face is subset to the page's character set and layout features, renamed, and
given the vertical metrics of Times New Roman so that its line boxes match it. The
build stops with an error, writing nothing, when a source lacks a wanted code point,
a wanted feature or a table, or is not version 1.003.

Usage: tools/assets/make-fonts.py [output-folder]   (default: Source/ui/public/fonts)
Needs: python3-fonttools, python3-brotli (tools/assets/debian-packages.txt), Node's npm.
"""
import io
import json
import os
import subprocess
import sys

from fontTools.ttLib import TTFont
from fontTools import subset

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
PACKAGE = "@expo-google-fonts/eb-garamond"
PACKAGE_DIR = os.path.join(REPO, "node_modules", *PACKAGE.split("/"))
FONT_REVISION = "1.003"


class Face:
    def __init__(self, source, style, ps_name, weight, win_ascent, win_descent, out_name):
        self.source, self.style, self.ps_name, self.weight = source, style, ps_name, weight
        self.win_ascent, self.win_descent, self.out_name = win_ascent, win_descent, out_name


FACES = [
    Face("400Regular/EBGaramond_400Regular.ttf", "Regular", "EBGaramond-Regular", 400, 985, 324,
         "EBGaramond-Regular.woff2"),
    Face("400Regular_Italic/EBGaramond_400Regular_Italic.ttf", "Italic", "EBGaramondItalic-Italic", 400, 986, 337,
         "EBGaramond-Italic.woff2"),
    Face("700Bold/EBGaramond_700Bold.ttf", "Bold", "EBGaramond-Bold", 700, 1039, 324, "EBGaramond-Bold.woff2"),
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
TABLES = ["GDEF", "GPOS", "GSUB", "OS/2", "STAT", "cmap", "gasp", "glyf", "head", "hhea", "hmtx", "loca", "maxp",
          "name", "post", "prep"]

ASCENDER, DESCENDER, LINE_GAP = 891, -216, 42
USE_TYPO_METRICS = 1 << 7


class BuildError(Exception):
    pass


def ensure_source_package():
    """Installs the pinned npm packages when the font package is missing."""
    if not os.path.isdir(PACKAGE_DIR):
        subprocess.run([os.path.join(REPO, "scripts", "install-node-deps")], check=True)
    with open(os.path.join(REPO, "package.json"), encoding="utf-8") as f:
        pinned = json.load(f)["devDependencies"][PACKAGE]
    with open(os.path.join(PACKAGE_DIR, "package.json"), encoding="utf-8") as f:
        installed = json.load(f)["version"]
    if installed != pinned:
        raise BuildError("%s %s is installed, package.json pins %s: run scripts/install-node-deps"
                         % (PACKAGE, installed, pinned))


def check_source(face, font, code_points):
    revision = "%.3f" % font["head"].fontRevision
    if revision != FONT_REVISION:
        raise BuildError("%s: font revision %s, wanted %s" % (face.source, revision, FONT_REVISION))
    cmap = font.getBestCmap()
    missing = [c for c in code_points if c not in cmap]
    if missing:
        raise BuildError("%s lacks %d wanted code points: %s"
                         % (face.source, len(missing), " ".join("U+%04X" % c for c in missing)))
    features = {r.FeatureTag for t in ("GSUB", "GPOS") if t in font for r in font[t].table.FeatureList.FeatureRecord}
    absent = sorted(set(FEATURES) - features)
    if absent:
        raise BuildError("%s lacks the layout features %s" % (face.source, " ".join(absent)))


def subset_font(font, code_points):
    options = subset.Options()
    options.layout_features = FEATURES
    # The licence description and its address stay with the font (OFL).
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    options.name_languages = [0x409]
    options.notdef_outline = True
    options.glyph_names = False
    options.hinting = True  # keeps the gasp and prep tables of the source
    options.drop_tables += ["DSIG"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=code_points)
    subsetter.subset(font)


def set_names(font, face):
    name = font["name"]
    unique_id = name.getDebugName(3).split(";")[:-1] + [face.ps_name]
    names = {1: "EB Garamond", 2: face.style, 3: ";".join(unique_id), 4: "EB Garamond " + face.style, 6: face.ps_name}
    for name_id, text in names.items():
        name.setName(text, name_id, 3, 1, 0x409)
    # Only the Windows Unicode records: the page's engines read those.
    name.names = [n for n in name.names if (n.platformID, n.platEncID, n.langID) == (3, 1, 0x409)]


def set_metrics(font, face):
    hhea = font["hhea"]
    hhea.ascent, hhea.descent, hhea.lineGap = ASCENDER, DESCENDER, LINE_GAP
    os2 = font["OS/2"]
    os2.version = 4
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = ASCENDER, DESCENDER, LINE_GAP
    os2.usWinAscent, os2.usWinDescent = face.win_ascent, face.win_descent
    os2.usWeightClass = face.weight
    os2.fsSelection |= USE_TYPO_METRICS


def check_result(face, path, code_points):
    font = TTFont(path)
    cmap = set(font.getBestCmap())
    missing = sorted(set(code_points) - cmap)
    extra = sorted(cmap - set(code_points))
    if missing or extra:
        raise BuildError("%s: missing %s, unwanted %s" % (face.out_name, missing, extra))
    tables = sorted(t for t in font.keys() if t != "GlyphOrder")
    if tables != sorted(TABLES):
        raise BuildError("%s: tables %s, wanted %s" % (face.out_name, tables, sorted(TABLES)))
    features = sorted({r.FeatureTag for t in ("GSUB", "GPOS") for r in font[t].table.FeatureList.FeatureRecord})
    if features != sorted(FEATURES):
        raise BuildError("%s: features %s, wanted %s" % (face.out_name, features, sorted(FEATURES)))
    # Windows clips what lies beyond its ascent and descent.
    head = font["head"]
    if head.yMax > face.win_ascent or -head.yMin > face.win_descent:
        raise BuildError("%s: glyphs reach %d / %d beyond the Windows metrics %d / %d"
                         % (face.out_name, head.yMax, head.yMin, face.win_ascent, face.win_descent))
    font.flavor = None
    raw = io.BytesIO()
    font.save(raw)
    return len(font.getGlyphOrder()), len(cmap), len(raw.getvalue())


def build(out_dir):
    """Builds all three faces or, on any failure, none."""
    ensure_source_package()
    os.makedirs(out_dir, exist_ok=True)
    built = []
    try:
        for face in FACES:
            built.append(build_face(face, out_dir))
    except BaseException:
        for part, _ in built:
            os.remove(part)
        raise
    for part, final in built:
        os.replace(part, final)


def build_face(face, out_dir):
    """Writes one face beside its final name and returns (written path, final path)."""
    # The source's own timestamp keeps the output the same from one build to the next.
    font = TTFont(os.path.join(PACKAGE_DIR, face.source), recalcTimestamp=False)
    code_points = ITALIC_CODE_POINTS if face.style == "Italic" else UPRIGHT_CODE_POINTS
    check_source(face, font, code_points)

    subset_font(font, code_points)
    set_names(font, face)
    set_metrics(font, face)

    font.flavor = "woff2"
    path = os.path.join(out_dir, face.out_name + ".part")
    font.save(path)
    try:
        glyphs, mapped, raw_size = check_result(face, path, code_points)
    except BuildError:
        os.remove(path)
        raise
    print("%s: %d glyphs, %d code points, %d bytes as TrueType, %d bytes as WOFF2"
          % (face.out_name, glyphs, mapped, raw_size, os.path.getsize(path)))
    return path, os.path.join(out_dir, face.out_name)


if __name__ == "__main__":
    default_out = os.path.join(REPO, "Source", "ui", "public", "fonts")
    try:
        build(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else default_out))
    except BuildError as error:
        sys.exit("make-fonts: " + str(error))
