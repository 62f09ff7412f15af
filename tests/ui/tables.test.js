// The translation tables themselves, checked in Node without a browser.

import { test } from "node:test";
import assert from "node:assert/strict";
import { LANGUAGES, I18N, LABELS, I18N_EXEMPT, TIP_BINDINGS, tr, substitute } from "../../Source/ui/public/js/i18n.js";

const I18N_KEYS = [
  "gear-btn", "lang-select", "help-toggle", "drawbars",
  "frameBSource", "scanPosition", "scanLfoRate", "scanLfoDepth", "scanEnvAmount", "spectralDecay", "bitDepth",
  "velToDecay", "ampAttack", "ampDecay", "ampSustain", "ampRelease", "modAttack", "modDecay", "modSustain",
  "modRelease", "outputLevel",
  "lessonSine", "lessonSaw", "lessonSquare", "lessonOrgan", "lessonMorph", "lessonLofi",
  ...Array.from({ length: 16 }, (_, i) => "partial" + (i + 1)),
];

const ENGLISH_TITLES = {
  "gear-btn": "Settings", "lang-select": "Language", "help-toggle": "Hover help", drawbars: "Harmonic Drawbars",
  frameBSource: "Frame B Source", scanPosition: "Scan", scanLfoRate: "Scan LFO Rate", scanLfoDepth: "Scan LFO Depth",
  scanEnvAmount: "Env → Scan", spectralDecay: "Spectral Decay", bitDepth: "Bit Depth", velToDecay: "Velocity → Decay",
  ampAttack: "Amp Attack", ampDecay: "Amp Decay", ampSustain: "Amp Sustain", ampRelease: "Amp Release",
  modAttack: "Mod Attack", modDecay: "Mod Decay", modSustain: "Mod Sustain", modRelease: "Mod Release",
  outputLevel: "Output Level", lessonSine: "Pure Sine", lessonSaw: "Sawtooth", lessonSquare: "Square",
  lessonOrgan: "Organ", lessonMorph: "Morph Pad", lessonLofi: "Lo-Fi Bells",
};

const HAIR = "\u200a";
const ENGLISH_LABELS = {
  "label.subtitle": "Additive · Wavetable-Scan Synthesizer · A Field Guide",
  "label.drawbarTitle": "Harmonic Drawbars",
  "label.drawbarHint": "each bar is one overtone · the row reads as the live spectrum (glow = what's sounding)",
  "label.waveform": "Waveform ·",
  "label.waveformHint": "the summed single-cycle shape (morphs as you scan)",
  "label.groupMorph": "Morph · Wavetable", "label.groupSpectral": "Spectral Shaping",
  "label.groupAmpEnv": "Amplitude Envelope", "label.groupModEnv": "Modulation Envelope · → Scan", "label.groupOutput": "Output",
  "label.frameB": "Frame B", "label.scan": "Scan", "label.lfoRate": "LFO Rate", "label.lfoDepth": "LFO Depth",
  "label.envScan": "Env→Scan", "label.spectralDecay": "Spectral Decay", "label.bitDepth": "Bit Depth", "label.velDecay": "Vel→Decay",
  "label.attack": "Attack", "label.decay": "Decay", "label.sustain": "Sustain", "label.release": "Release", "label.level": "Level",
  "label.tourLabel": "Lesson Presets",
  "label.lessonSine": "Pure Sine", "label.lessonSaw": "Sawtooth", "label.lessonSquare": "Square",
  "label.lessonOrgan": "Organ", "label.lessonMorph": "Morph Pad", "label.lessonLofi": "Lo-Fi Bells",
  "label.captionDefault": "Hover any control for an explanation · pick a lesson to hear a concept.",
  "label.play": "Play ·",
  "label.kbdHint": "click the keys or use your computer keyboard (" + "ASDFGHJK".split("").join(HAIR) + " · " + "WETYU".split("").join(HAIR) + ")",
  "aria.settings": "Settings", "aria.langSelect": "Interface language", "aria.helpToggle": "Toggle hover help",
  "aria.keyboard": "On-screen keyboard", "ui.on": "On", "ui.off": "Off",
};
const CAPTION_KEYS = ["Sine", "Saw", "Square", "Organ", "Morph", "Lofi"];

function deepFrozen(value) {
  if (value === null || typeof value !== "object") return true;
  return Object.isFrozen(value) && Object.values(value).every(deepFrozen);
}

test("the tables hold exactly the 43 tooltip entries and 45 labels, each in three languages", () => {
  assert.deepEqual(LANGUAGES, ["en", "fr", "zh-Hans"]);
  assert.deepEqual(Object.keys(I18N), I18N_KEYS);
  const labelKeys = [...Object.keys(ENGLISH_LABELS), ...CAPTION_KEYS.map((k) => "label.caption" + k)];
  assert.equal(Object.keys(LABELS).length, 45);
  assert.deepEqual(new Set(Object.keys(LABELS)), new Set(labelKeys));
  assert.ok(Object.keys(LABELS).every((k) => !(k in I18N)));
  assert.ok(deepFrozen(I18N) && deepFrozen(LABELS) && deepFrozen(TIP_BINDINGS) && deepFrozen(I18N_EXEMPT) && deepFrozen(LANGUAGES));

  const notes = [];
  for (const [table, needsBody] of [[I18N, true], [LABELS, false]]) {
    for (const [key, entry] of Object.entries(table)) {
      assert.deepEqual(Object.keys(entry), LANGUAGES, key);
      for (const lang of LANGUAGES) {
        const rec = entry[lang];
        assert.ok(typeof rec.t === "string" && rec.t.length > 0, key + " " + lang);
        if (needsBody) assert.ok(typeof rec.b === "string" && rec.b.length > 0, key + " " + lang);
        else assert.equal(rec.b, undefined);
      }
      assert.equal(entry.en.reviewed, undefined);
      assert.equal(entry.fr.reviewed, true, key);
      assert.equal(entry["zh-Hans"].reviewed, "bt", key);
      assert.equal(entry.fr.termNote, undefined);
      if (entry["zh-Hans"].termNote !== undefined) notes.push(key);
    }
  }
  assert.deepEqual(notes.sort(), ["label.captionMorph", "label.captionOrgan", "label.lessonMorph", "label.lessonOrgan", "lessonMorph", "lessonOrgan"]);
});

test("English copy is the fixed copy, and the harmonic rows follow their rule", () => {
  for (const [key, title] of Object.entries(ENGLISH_TITLES)) assert.equal(I18N[key].en.t, title, key);
  for (const [key, text] of Object.entries(ENGLISH_LABELS)) assert.equal(LABELS[key].en.t, text, key);

  assert.equal(I18N["lang-select"].en.b,
    "The language of the labels on this page and of this hover help. Value readouts and the two drop-down menus stay in English.");
  assert.equal(I18N.drawbars.en.b,
    "Each bar sets one overtone's level — together they ARE the additive spectrum. The brass shows what you set; the green glow shows what's actually sounding (after morph & spectral decay).");
  assert.equal(I18N.lessonSine.en.b, "only the fundamental (H1). One drawbar, one sine: the atom of additive synthesis.");
  assert.equal(I18N.lessonSaw.en.b, "every harmonic at 1/k. All overtones falling by 1/k → a bright, buzzy ramp.");
  assert.equal(I18N.lessonSquare.en.b, "odd harmonics only, at 1/k. Dropping the even partials gives the hollow, reedy tone.");
  assert.ok(I18N.lessonOrgan.en.b.endsWith("a few low harmonics, instant attack, full sustain."));
  assert.equal(I18N.lessonMorph.en.b, "the scan LFO slowly morphs your drawbars toward a square; long envelopes make it breathe.");
  assert.equal(I18N.lessonLofi.en.b, "a spread bell spectrum + spectral-decay tilt + 8-bit quantization for digital grit.");
  for (const k of ["lessonSine", "lessonSaw", "lessonSquare", "lessonOrgan", "lessonMorph", "lessonLofi"]) {
    assert.match(I18N[k].en.b, /^[a-z]/);
    assert.match(I18N[k].fr.b, /^[a-zà-ÿ]/);
  }

  assert.deepEqual([I18N.partial1.en.t, I18N.partial1.en.b], ["Partial 1 · Fundamental",
    "The fundamental — the pitch you hear. On its own it's a pure sine; it's the 1st harmonic of the overtone series."]);
  const ordinals = { 2: "2nd", 3: "3rd", 4: "4th", 11: "11th", 12: "12th", 13: "13th", 16: "16th" };
  for (const [k, ord] of Object.entries(ordinals)) {
    const even = k % 2 === 0;
    assert.equal(I18N["partial" + k].en.t, `Partial ${k} · ${even ? "even" : "odd"} harmonic`);
    assert.equal(I18N["partial" + k].en.b, even
      ? `The ${ord} harmonic — ${k}× the fundamental frequency. Even harmonics reinforce octave-ish color and add body/warmth.`
      : `The ${ord} harmonic — ${k}× the fundamental frequency. Odd harmonics give hollow, reedy color — a square wave is built from these alone.`);
    assert.equal(I18N["partial" + k].fr.t, `Partiel ${k} · harmonique ${even ? "pair" : "impair"}`);
    assert.equal(I18N["partial" + k]["zh-Hans"].t, `分音 ${k} · ${even ? "偶数谐音" : "奇数谐音"}`);
  }
  assert.equal(I18N.partial1.fr.t, "Partiel 1 · Fondamentale");
  assert.equal(I18N.partial1["zh-Hans"].t, "分音 1 · 基频");
});

test("quoted French and Chinese texts, lesson faces and captions agree with the lesson tips", () => {
  const fixed = [
    ["ui.on", "Activée", "开"], ["ui.off", "Désactivée", "关"], ["aria.settings", "Réglages", "设置"], ["label.tourLabel", "Leçons", "教学预设"],
  ];
  for (const [key, fr, zh] of fixed) assert.deepEqual([LABELS[key].fr.t, LABELS[key]["zh-Hans"].t], [fr, zh], key);
  assert.deepEqual([I18N.scanPosition.fr.t, I18N.scanPosition["zh-Hans"].t], ["Balayage", "扫描"]);

  const lessons = { Sine: "lessonSine", Saw: "lessonSaw", Square: "lessonSquare", Organ: "lessonOrgan", Morph: "lessonMorph", Lofi: "lessonLofi" };
  for (const [suffix, tip] of Object.entries(lessons)) {
    for (const lang of LANGUAGES) {
      assert.equal(LABELS["label.lesson" + suffix][lang].t, I18N[tip][lang].t);
      assert.equal(LABELS["label.caption" + suffix][lang].t, I18N[tip][lang].t + " — " + I18N[tip][lang].b);
    }
  }

  // Separators stay; the keyboard letters are the same runs in every language.
  for (const lang of LANGUAGES) {
    assert.ok(LABELS["label.waveform"][lang].t.endsWith(" ·"), lang);
    assert.ok(LABELS["label.play"][lang].t.endsWith(" ·"), lang);
    const letters = LABELS["label.kbdHint"][lang].t.replace(/[^A-Z]/g, "");
    assert.equal(letters, "ASDFGHJKWETYU", lang);
  }
  assert.ok(LABELS["label.kbdHint"].fr.t.includes("A\u200aS\u200aD"));
  assert.ok(LABELS["label.kbdHint"]["zh-Hans"].t.includes("A S D F G H J K · W E T Y U"));
});

test("French copy follows French typography", () => {
  const french = [...Object.values(I18N).flatMap((e) => [e.fr.t, e.fr.b]), ...Object.values(LABELS).map((e) => e.fr.t)];
  for (const text of french) {
    assert.doesNotMatch(text, /[^\u00a0\u202f][;:%!?]/u, "no-break space before ; : % ! ? in: " + text);
    assert.doesNotMatch(text, /«[^\u00a0\u202f]|[^\u00a0\u202f]»/u, "no-break spaces inside « » in: " + text);
    assert.doesNotMatch(text, /[0-9] (?:Hz|dB|ms|s|bits|secondes)\b/, "no-break space before units in: " + text);
    assert.doesNotMatch(text, /[a-z]'[a-z]/i, "typographic apostrophe in: " + text);
  }
});

test("Chinese copy uses full-width punctuation next to Han characters", () => {
  const chinese = [...Object.values(I18N).flatMap((e) => [e["zh-Hans"].t, e["zh-Hans"].b]), ...Object.values(LABELS).map((e) => e["zh-Hans"].t)];
  for (const text of chinese) {
    assert.doesNotMatch(text, /[\u4e00-\u9fff][,;:?!()]|[,;:?!()][\u4e00-\u9fff]/u, text);
  }
});

test("tip bindings, exempt strings and the lookup", () => {
  assert.equal(TIP_BINDINGS.length, 43);
  assert.deepEqual(TIP_BINDINGS.map((b) => b.key), I18N_KEYS);
  assert.deepEqual(TIP_BINDINGS.slice(0, 4).map((b) => b.selector), ["#gear-btn", "#lang-select", "#help-toggle", "#drawbar-panel"]);
  assert.equal(TIP_BINDINGS.find((b) => b.key === "lessonLofi").selector, '.tour-btn[data-preset="Lo-Fi Bells"]');
  assert.equal(TIP_BINDINGS.find((b) => b.key === "partial9").selector, '[data-param="partial9"]');
  assert.ok(TIP_BINDINGS.every((b) => b.wrapper === undefined && b.vars === undefined));

  assert.deepEqual(I18N_EXEMPT.map(([text]) => text), ["Kest", "rune", "English", "Français", "简体中文", "Sine", "Saw", "Square", "Odd", "Off"]);
  assert.ok(I18N_EXEMPT.every(([, reason]) => reason.length > 10));

  assert.deepEqual(tr("scanLfoRate", "zh-Hans"), { title: I18N.scanLfoRate["zh-Hans"].t, body: I18N.scanLfoRate["zh-Hans"].b });
  assert.deepEqual(tr("scanLfoRate", "de"), { title: "Scan LFO Rate", body: I18N.scanLfoRate.en.b });

  const warnings = [];
  const original = console.warn;
  console.warn = (...args) => warnings.push(args.join(" "));
  try {
    assert.deepEqual(tr("noSuchKey", "fr"), { title: "noSuchKey", body: "" });
    assert.deepEqual(tr("constructor", "en"), { title: "constructor", body: "" });
  } finally {
    console.warn = original;
  }
  assert.deepEqual(warnings, ["i18n: missing key noSuchKey", "i18n: missing key constructor"]);

  // Placeholders: a value that is a key stands for its title in the language; others are plain text.
  const text = "Turn {control} to {amount}; {missing} stays";
  const expect = { en: "Scan", fr: "Balayage", "zh-Hans": "扫描" };
  for (const lang of LANGUAGES) {
    assert.equal(substitute(text, { control: "scanPosition", amount: "50%" }, lang, [I18N]),
      `Turn ${expect[lang]} to 50%; {missing} stays`);
  }
  assert.equal(substitute("{a}{b_2}", { a: "label.scan", b_2: 3 }, "fr", [LABELS, I18N]), "Balayage3");
  assert.equal(substitute("{a}", undefined, "fr", [I18N]), "{a}");
});
