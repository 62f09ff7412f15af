// Formats of the page files: text encoding and line ends, the markup's contract,
// the plate image and the three font files.

import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { publicDir } from "./harness.js";
import { LABELS, I18N } from "../../Source/ui/public/js/i18n.js";

const read = (relative) => readFileSync(path.join(publicDir, relative));

const TEXT_FILES = ["index.html", "css/styles.css", "css/eb-garamond.css", "js/app.js", "js/i18n.js",
  "js/juce/index.js", "js/juce/check_native_interop.js"];
const BINARY_FILES = ["img/insects.png", "fonts/EBGaramond-Regular.woff2", "fonts/EBGaramond-Italic.woff2",
  "fonts/EBGaramond-Bold.woff2"];

test("every page file exists; text files are UTF-8 without a byte-order mark, with CRLF line ends", () => {
  for (const file of [...TEXT_FILES, ...BINARY_FILES]) assert.ok(read(file).length > 0, file);
  for (const file of TEXT_FILES) {
    const bytes = read(file);
    assert.notDeepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], file + " starts with a BOM");
    const text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    assert.ok(text.endsWith("\r\n"), file + " ends with CRLF");
    assert.doesNotMatch(text, /[^\r]\n|\r(?!\n)/, file + " has a line end other than CRLF");
    const ascii = /^[\x00-\x7f]*$/.test(text);
    assert.equal(ascii, file.startsWith("js/juce/"), file + (ascii ? " is plain ASCII" : " has non-ASCII text"));
  }
});

test("the markup keeps its load order and carries English fallback text for every key", () => {
  const html = read("index.html").toString("utf8");
  assert.match(html, /<html lang="en">/);
  assert.match(html, /<meta name="viewport" content="width=device-width, initial-scale=1.0">/);
  assert.match(html, /<title>Kestrune<\/title>/);
  const links = [...html.matchAll(/<link rel="stylesheet" href="([^"]+)">/g)].map((m) => m[1]);
  assert.deepEqual(links, ["css/eb-garamond.css", "css/styles.css"]);
  const scripts = [...html.matchAll(/<script type="module" src="([^"]+)"><\/script>/g)].map((m) => m[1]);
  assert.deepEqual(scripts, ["js/juce/check_native_interop.js", "js/app.js"]);
  assert.doesNotMatch(html, /data-tip/);
  assert.doesNotMatch(html, /(src|href)="(\/|https?:)/, "relative paths only");

  const keyed = [...html.matchAll(/data-i18n="([^"]+)"[^>]*>([^<]*)</g)];
  assert.equal(keyed.length, 40, "every element with a visible text key");
  for (const [, key, text] of keyed) {
    const entry = LABELS[key] ?? I18N[key];
    assert.ok(entry, key);
    assert.equal(text, entry.en.t, key);
  }
  for (const [, key, label] of html.matchAll(/data-i18n-aria="(aria\.[^"]+)" aria-label="([^"]+)"/g)) {
    assert.equal(label, LABELS[key].en.t, key);
  }
  assert.match(html, /class="title">Kest<span class="title-accent">rune<\/span><\/h1>/);
});

function pngChunks(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    chunks.push({ type: bytes.toString("latin1", at + 4, at + 8), data: bytes.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return chunks;
}

function unfilter(raw, width, height, bpp) {
  const stride = width * bpp;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? out[y * stride + x - bpp] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? out[(y - 1) * stride + x - bpp] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      out[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  return out;
}

test("the plate is a 634 x 868 RGBA PNG of brown figures on a transparent ground", () => {
  const chunks = pngChunks(read("img/insects.png"));
  const ihdr = chunks[0];
  assert.equal(ihdr.type, "IHDR");
  assert.deepEqual([ihdr.data.readUInt32BE(0), ihdr.data.readUInt32BE(4), ...ihdr.data.subarray(8, 13)], [634, 868, 8, 6, 0, 0, 0]);
  const phys = chunks.find((c) => c.type === "pHYs");
  assert.deepEqual([phys.data.readUInt32BE(0), phys.data.readUInt32BE(4), phys.data[8]], [2835, 2835, 1]);
  assert.equal(chunks.filter((c) => c.type === "IDAT").length, 1);
  assert.ok(chunks.some((c) => c.type === "iTXt" && c.data.toString("latin1").startsWith("XML:com.adobe.xmp\0")));
  assert.equal(chunks[chunks.length - 1].type, "IEND");

  const pixels = unfilter(zlib.inflateSync(chunks.find((c) => c.type === "IDAT").data), 634, 868, 4);
  let transparent = 0;
  let minX = 634, maxX = 0, minY = 868, maxY = 0;
  let r = 0, g = 0, b = 0, opaque = 0;
  for (let y = 0; y < 868; ++y) {
    for (let x = 0; x < 634; ++x) {
      const i = (y * 634 + x) * 4;
      if (pixels[i + 3] === 0) { ++transparent; continue; }
      minX = Math.min(minX, x); maxX = Math.max(maxX, x); minY = Math.min(minY, y); maxY = Math.max(maxY, y);
      if (pixels[i + 3] === 255) { r += pixels[i]; g += pixels[i + 1]; b += pixels[i + 2]; ++opaque; }
    }
  }
  const share = transparent / (634 * 868);
  assert.ok(share > 0.78 && share < 0.92, "transparent share " + share);
  assert.ok(minX >= 50 && maxX <= 568 && minY >= 91 && maxY <= 805, JSON.stringify([minX, maxX, minY, maxY]));
  assert.ok(r / opaque > g / opaque && g / opaque > b / opaque, "browns and ochres");
});

// WOFF2: header, table directory and the decompressed tables that the page relies on.
const KNOWN_TAGS = ["cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ", "fpgm", "glyf", "loca", "prep",
  "CFF ", "VORG", "EBDT", "EBLC", "gasp", "hdmx", "kern", "LTSH", "PCLT", "VDMX", "vhea", "vmtx", "BASE", "GDEF", "GPOS",
  "GSUB", "EBSC", "JSTF", "MATH", "CBDT", "CBLC", "COLR", "CPAL", "SVG ", "sbix", "acnt", "avar", "bdat", "bloc", "bsln",
  "cvar", "fdsc", "feat", "fmtx", "fvar", "gvar", "hsty", "just", "lcar", "mort", "morx", "opbd", "prop", "trak", "Zapf",
  "Silf", "Glat", "Gloc", "Feat", "Sill"];

function readWoff2(bytes) {
  assert.equal(bytes.toString("latin1", 0, 4), "wOF2");
  const header = {
    flavor: bytes.readUInt32BE(4), numTables: bytes.readUInt16BE(12), totalCompressedSize: bytes.readUInt32BE(20),
    metaLength: bytes.readUInt32BE(32), privLength: bytes.readUInt32BE(44),
  };
  let at = 48;
  const base128 = () => {
    let value = 0;
    for (;;) { const byte = bytes[at++]; value = value * 128 + (byte & 0x7f); if (!(byte & 0x80)) return value; }
  };
  const tables = [];
  for (let i = 0; i < header.numTables; ++i) {
    const flags = bytes[at++];
    let tag = KNOWN_TAGS[flags & 0x3f];
    if ((flags & 0x3f) === 63) { tag = bytes.toString("latin1", at, at + 4); at += 4; }
    const version = flags >> 6;
    const origLength = base128();
    const transformed = (tag === "glyf" || tag === "loca") ? version === 0 : version !== 0;
    const length = transformed ? base128() : origLength;
    tables.push({ tag, transformed, length });
  }
  const data = zlib.brotliDecompressSync(bytes.subarray(at, at + header.totalCompressedSize));
  let offset = 0;
  for (const t of tables) { t.data = data.subarray(offset, offset + t.length); offset += t.length; }
  return { header, tables: Object.fromEntries(tables.map((t) => [t.tag, t])) };
}

function nameRecord(name, id) {
  const count = name.readUInt16BE(2);
  const storage = name.readUInt16BE(4);
  for (let i = 0; i < count; ++i) {
    const r = 6 + i * 12;
    if (name.readUInt16BE(r) === 3 && name.readUInt16BE(r + 6) === id) {
      const len = name.readUInt16BE(r + 8);
      const off = storage + name.readUInt16BE(r + 10);
      return Buffer.from(name.subarray(off, off + len)).swap16().toString("utf16le");
    }
  }
  return null;
}

// The code points of the Windows Unicode character map (format 4 or 12).
function mappedCodePoints(cmap) {
  const count = cmap.readUInt16BE(2);
  const subtables = new Map();
  for (let i = 0; i < count; ++i) {
    const r = 4 + i * 8;
    subtables.set(cmap.readUInt16BE(r) + "/" + cmap.readUInt16BE(r + 2), cmap.readUInt32BE(r + 4));
  }
  const at = subtables.get("3/10") ?? subtables.get("3/1");
  assert.ok(at !== undefined, "a Windows Unicode character map");
  const codes = new Set();
  const format = cmap.readUInt16BE(at);
  if (format === 12) {
    const groups = cmap.readUInt32BE(at + 12);
    for (let g = 0; g < groups; ++g) {
      const r = at + 16 + g * 12;
      for (let c = cmap.readUInt32BE(r); c <= cmap.readUInt32BE(r + 4); ++c) codes.add(c);
    }
    return codes;
  }
  assert.equal(format, 4);
  const segments = cmap.readUInt16BE(at + 6) / 2;
  const ends = at + 14, starts = ends + segments * 2 + 2, deltas = starts + segments * 2, offsets = deltas + segments * 2;
  for (let s = 0; s < segments; ++s) {
    const end = cmap.readUInt16BE(ends + s * 2), start = cmap.readUInt16BE(starts + s * 2);
    const delta = cmap.readInt16BE(deltas + s * 2), offset = cmap.readUInt16BE(offsets + s * 2);
    for (let c = start; c <= end && c !== 0xffff; ++c) {
      const glyph = offset === 0 ? (c + delta) & 0xffff
        : cmap.readUInt16BE(offsets + s * 2 + offset + (c - start) * 2);
      if (glyph !== 0) codes.add(c);
    }
  }
  return codes;
}

// The feature tags of a GSUB or GPOS table.
function featureTags(table) {
  const list = table.readUInt16BE(6);
  const count = table.readUInt16BE(list);
  return new Set(Array.from({ length: count }, (_, i) => table.toString("latin1", list + 2 + i * 6, list + 6 + i * 6)));
}

const CODE_POINT_RANGES = [
  [0x0000], [0x000d], [0x0020, 0x007e], [0x00a0, 0x017f], [0x0192], [0x0218, 0x021b], [0x02bb, 0x02bc], [0x02c6, 0x02d1],
  [0x02d8, 0x02dd], [0x0300, 0x0308], [0x0327], [0x0329], [0x1e9e], [0x2000, 0x2016], [0x2018, 0x201a], [0x201c, 0x201e],
  [0x2020, 0x2022], [0x2024, 0x2027], [0x202a], [0x2030], [0x2032, 0x2037], [0x2039, 0x203a], [0x203c, 0x203e], [0x2044],
  [0x2047, 0x2049], [0x204b], [0x204e], [0x2057], [0x2060], [0x20ac], [0x2116], [0x2122], [0x2190, 0x2199], [0x2212],
  [0x2215], [0x2260], [0x2264, 0x2265], [0x25b2, 0x25b3], [0x25b6, 0x25b7], [0x25bc, 0x25bd], [0x25c0], [0x2619],
  [0x2766, 0x2767], [0xfb00, 0xfb06], [0xfeff], [0xfffd],
];
const UPRIGHT = CODE_POINT_RANGES.flatMap(([lo, hi = lo]) => Array.from({ length: hi - lo + 1 }, (_, i) => lo + i));
const ITALIC = [...UPRIGHT.filter((c) => ![0x00b2, 0x00b3, 0x00b9, 0x2027].includes(c)), 0x2017].sort((a, b) => a - b);
const hex = (codes) => codes.map((c) => "U+" + c.toString(16).toUpperCase().padStart(4, "0")).join(" ");

test("the three fonts are TrueType WOFF2 subsets of EB Garamond 1.003 with the page's names, metrics, characters and features", () => {
  assert.equal(UPRIGHT.length, 452);
  assert.equal(ITALIC.length, 449);
  const faces = [
    { file: "fonts/EBGaramond-Regular.woff2", style: "Regular", psName: "EBGaramond-Regular", weight: 400, win: [985, 324], glyphs: 847, codes: UPRIGHT },
    { file: "fonts/EBGaramond-Italic.woff2", style: "Italic", psName: "EBGaramondItalic-Italic", weight: 400, win: [986, 337], glyphs: 835, codes: ITALIC },
    { file: "fonts/EBGaramond-Bold.woff2", style: "Bold", psName: "EBGaramond-Bold", weight: 700, win: [1039, 324], glyphs: 847, codes: UPRIGHT },
  ];
  for (const face of faces) {
    const { file } = face;
    const { header, tables } = readWoff2(read(file));
    assert.equal(header.flavor, 0x00010000, file);
    assert.equal(header.metaLength, 0);
    assert.equal(header.privLength, 0);
    assert.ok(tables.glyf.transformed && tables.loca.transformed, "glyf and loca in the transformed form");
    assert.deepEqual(Object.keys(tables).sort(), ["GDEF", "GPOS", "GSUB", "OS/2", "STAT", "cmap", "gasp", "glyf", "head", "hhea",
      "hmtx", "loca", "maxp", "name", "post", "prep"], file);

    const head = tables.head.data;
    assert.equal(head.readUInt32BE(4), Math.round(1.003 * 65536), file + ": font revision 1.003");
    assert.equal(head.readUInt16BE(18), 1000);
    assert.equal(tables.maxp.data.readUInt16BE(4), face.glyphs, file + ": glyph count");
    const hhea = tables.hhea.data;
    assert.deepEqual([hhea.readInt16BE(4), hhea.readInt16BE(6), hhea.readInt16BE(8)], [891, -216, 42]);
    const os2 = tables["OS/2"].data;
    assert.equal(os2.readUInt16BE(0), 4);
    assert.equal(os2.readUInt16BE(4), face.weight);
    assert.ok(os2.readUInt16BE(62) & 0x80, "use-typographic-metrics flag");
    assert.deepEqual([os2.readInt16BE(68), os2.readInt16BE(70), os2.readInt16BE(72)], [891, -216, 42]);
    assert.deepEqual([os2.readUInt16BE(74), os2.readUInt16BE(76)], face.win, file);
    const name = tables.name.data;
    assert.deepEqual([1, 2, 4, 5, 6].map((id) => nameRecord(name, id)),
      ["EB Garamond", face.style, "EB Garamond " + face.style, "Version 1.003", face.psName], file);

    const mapped = mappedCodePoints(tables.cmap.data);
    assert.deepEqual(hex(face.codes.filter((c) => !mapped.has(c))), "", file + " lacks listed code points");
    assert.deepEqual(hex([...mapped].filter((c) => !face.codes.includes(c))), "", file + " maps unlisted code points");

    assert.deepEqual([...featureTags(tables.GSUB.data)].sort(), ["c2sc", "case", "liga", "lnum", "locl", "onum", "pnum", "smcp", "tnum"], file);
    assert.deepEqual([...featureTags(tables.GPOS.data)].sort(), ["kern", "mark"], file);
  }
});
