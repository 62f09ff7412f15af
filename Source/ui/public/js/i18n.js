// Translation tables of the page: hover help (I18N), captions and accessible
// names (LABELS), the strings that stay untranslated (I18N_EXEMPT) and the
// hover-help anchors (TIP_BINDINGS).
//
// This module only declares data and lookups; it touches nothing when loaded.
//
// Record fields: t = title or text, b = tooltip body, reviewed = review mark
// (true on French records, "bt" on Chinese ones), termNote = a note for
// translators on a term choice. The page reads only t and b.
//
// French typography: a no-break space (U+00A0) before ; : % ! ? and units, and
// inside « ». Chinese copy uses full-width punctuation, spaces around Latin
// words and figures.

export const LANGUAGES = Object.freeze(["en", "fr", "zh-Hans"]);

function record(fields, extra) {
  return Object.freeze(Object.assign({}, fields, extra));
}

function byLanguage(en, fr, zh, zhNote) {
  return Object.freeze({
    en: record(en),
    fr: record(fr, { reviewed: true }),
    "zh-Hans": record(zh, zhNote ? { reviewed: "bt", termNote: zhNote } : { reviewed: "bt" }),
  });
}

// A tooltip entry: [title, body] per language.
function tip(en, fr, zh, zhNote) {
  const tb = (pair) => ({ t: pair[0], b: pair[1] });
  return byLanguage(tb(en), tb(fr), tb(zh), zhNote);
}

// A label entry: one text per language.
function label(en, fr, zh, zhNote) {
  return byLanguage({ t: en }, { t: fr }, { t: zh }, zhNote);
}

// Lesson faces and captions are made from the lesson tooltips so that they
// can never drift apart: a face is the tip's title, a caption "title — body".
function lessonFace(entry, zhNote) {
  return label(entry.en.t, entry.fr.t, entry["zh-Hans"].t, zhNote);
}

function lessonCaption(entry, zhNote) {
  const join = (r) => r.t + " — " + r.b;
  return label(join(entry.en), join(entry.fr), join(entry["zh-Hans"]), zhNote);
}

const EN_ORDINAL_SUFFIX = ["th", "st", "nd", "rd"];

function englishOrdinal(k) {
  const teen = k % 100 >= 11 && k % 100 <= 13;
  const last = k % 10;
  return k + (!teen && last >= 1 && last <= 3 ? EN_ORDINAL_SUFFIX[last] : "th");
}

const HARMONIC_PARITY = {
  even: {
    en: ["even harmonic", "Even harmonics reinforce octave-ish color and add body/warmth."],
    fr: ["harmonique pair", "Les harmoniques pairs renforcent la couleur d’octave et donnent corps et chaleur au son."],
    zh: ["偶数谐音", "偶数谐音强化近似八度的色彩，使声音更饱满、温暖。"],
  },
  odd: {
    en: ["odd harmonic", "Odd harmonics give hollow, reedy color — a square wave is built from these alone."],
    fr: ["harmonique impair", "Les harmoniques impairs donnent une couleur creuse, nasale comme une anche — l’onde carrée n’est faite que d’eux."],
    zh: ["奇数谐音", "奇数谐音带来空洞、如簧片般的音色——方波仅由奇数谐音构成。"],
  },
};

// The sixteen harmonic rows follow one rule: the fundamental, then even and
// odd harmonics after the patterns of harmonics 2 and 3.
function harmonicTip(k) {
  if (k === 1) {
    return tip(
      ["Partial 1 · Fundamental",
        "The fundamental — the pitch you hear. On its own it's a pure sine; it's the 1st harmonic of the overtone series."],
      ["Partiel 1 · Fondamentale",
        "La fondamentale — la hauteur que l’on entend. Seule, c’est une sinusoïde pure\u00a0; c’est le 1er harmonique de la série des harmoniques."],
      ["分音 1 · 基频",
        "基频——你听到的音高。单独存在时就是纯正弦波；它是泛音列中的第 1 谐音。"]);
  }
  const p = k % 2 === 0 ? HARMONIC_PARITY.even : HARMONIC_PARITY.odd;
  return tip(
    ["Partial " + k + " · " + p.en[0],
      "The " + englishOrdinal(k) + " harmonic — " + k + "× the fundamental frequency. " + p.en[1]],
    ["Partiel " + k + " · " + p.fr[0],
      "Le " + k + "e harmonique — " + k + "\u00a0fois la fréquence de la fondamentale. " + p.fr[1]],
    ["分音 " + k + " · " + p.zh[0],
      "第 " + k + " 谐音——频率为基频的 " + k + " 倍。" + p.zh[1]]);
}

const ORGAN_NOTE =
  "风琴 here means the electric drawbar organ, not the pipe organ (管风琴); the short word fits the lesson button and matches 拉杆 used for the drawbars.";
const MORPH_NOTE =
  "Pad is rendered as 铺底 (short for 铺底音色, the studio word for a sustained background sound); 渐变 stands for the slow morph of the scan.";

export const I18N = Object.freeze({
  // settings and bay
  "gear-btn": tip(
    ["Settings",
      "Interface language and hover help. The language is remembered with the host's project; the hover-help switch is remembered on this computer, so it follows you from one project to the next."],
    ["Réglages",
      "Langue de l’interface et aide au survol. La langue est enregistrée avec le projet de l’hôte\u00a0; l’aide au survol est mémorisée sur cet ordinateur et vous suit donc d’un projet à l’autre."],
    ["设置",
      "界面语言与悬停帮助。语言随宿主软件的工程一起保存；悬停帮助开关记在这台电脑上，因此会在不同工程之间沿用。"]),
  "lang-select": tip(
    ["Language",
      "The language of the labels on this page and of this hover help. Value readouts and the two drop-down menus stay in English."],
    ["Langue",
      "La langue des libellés de cette page et de cette aide au survol. Les valeurs affichées et les deux menus déroulants restent en anglais."],
    ["语言",
      "本页标签及悬停帮助所用的语言。数值读数和两个下拉菜单保持英文。"]),
  "help-toggle": tip(
    ["Hover help",
      "Shows or hides these explanations when you point at a control or reach it with the keyboard. The language is remembered with the host's project, but this switch is remembered on this computer and follows you from one project to the next."],
    ["Aide au survol",
      "Affiche ou masque ces explications quand vous pointez une commande ou l’atteignez au clavier. La langue est enregistrée avec le projet de l’hôte, mais ce réglage est mémorisé sur cet ordinateur et vous suit d’un projet à l’autre."],
    ["悬停帮助",
      "指向控件或用键盘选中控件时，显示或隐藏这些说明。语言随宿主工程保存，而此开关记在这台电脑上，会在不同工程之间沿用。"]),
  drawbars: tip(
    ["Harmonic Drawbars",
      "Each bar sets one overtone's level — together they ARE the additive spectrum. The brass shows what you set; the green glow shows what's actually sounding (after morph & spectral decay)."],
    ["Tirettes harmoniques",
      "Chaque tirette règle le niveau d’un harmonique — ensemble, elles SONT le spectre additif. Le laiton montre ce que vous avez réglé\u00a0; la lueur verte montre ce qui sonne réellement (après morphing et amortissement spectral)."],
    ["谐音拉杆",
      "每根拉杆设定一个泛音的电平——合在一起，它们就是加法合成的频谱。黄铜色显示你设定的值；绿色辉光显示实际发声的部分（经过变形与频谱衰减之后）。"]),

  // parameters
  frameBSource: tip(
    ["Frame B Source",
      "The second spectrum that the scan morphs toward: Sine, Saw, Square or Odd (odd harmonics only). At Scan 0% you hear your drawbars (Frame A); at 100%, this spectrum."],
    ["Source du spectre B",
      "Le second spectre vers lequel tend le balayage\u00a0: Sine (sinusoïde), Saw (dent de scie), Square (carré) ou Odd (harmoniques impairs seuls). Balayage à 0\u00a0%\u00a0: vos tirettes (spectre A)\u00a0; à 100\u00a0%\u00a0: ce spectre."],
    ["帧 B 来源",
      "扫描所趋向的第二个频谱：Sine（正弦）、Saw（锯齿）、Square（方波）或 Odd（仅奇数谐音）。扫描为 0% 时听到的是你的拉杆（帧 A）；为 100% 时是此频谱。"]),
  scanPosition: tip(
    ["Scan",
      "Where the sound sits between your drawbars (Frame A, 0%) and Frame B (100%). In between, every harmonic is a blend of the two — turn it slowly to hear the timbre morph."],
    ["Balayage",
      "La place du son entre vos tirettes (spectre A, 0\u00a0%) et le spectre B (100\u00a0%). Entre les deux, chaque harmonique mêle les deux spectres — tournez lentement pour entendre le timbre se transformer."],
    ["扫描",
      "声音在你的拉杆（帧 A，0%）与帧 B（100%）之间所处的位置。在两者之间，每个谐音都是二者的混合——慢慢转动，聆听音色的渐变。"]),
  scanLfoRate: tip(
    ["Scan LFO Rate",
      "How fast the low-frequency oscillator sweeps the scan back and forth: from 0.01 Hz, one slow breath every 100 seconds, to 20 Hz, a buzzing flutter."],
    ["Vitesse du LFO de balayage",
      "La vitesse à laquelle l’oscillateur basse fréquence fait aller et venir le balayage\u00a0: de 0,01\u00a0Hz, une lente respiration toutes les 100\u00a0secondes, à 20\u00a0Hz, un frémissement bourdonnant."],
    ["扫描 LFO 速率",
      "低频振荡器来回推动扫描位置的速度：从 0.01 Hz（每 100 秒一次缓慢的呼吸）到 20 Hz（嗡嗡的颤动）。"]),
  scanLfoDepth: tip(
    ["Scan LFO Depth",
      "How far the LFO swings the scan around its set position. At 0% the scan stays put; higher values carry the timbre further toward Frame A and Frame B."],
    ["Profondeur du LFO de balayage",
      "L’ampleur avec laquelle le LFO fait osciller le balayage autour de sa position. À 0\u00a0%, le balayage reste fixe\u00a0; plus la valeur monte, plus le timbre voyage entre les spectres A et B."],
    ["扫描 LFO 深度",
      "LFO 让扫描位置围绕设定值摆动的幅度。为 0% 时扫描保持不动；数值越大，音色在帧 A 与帧 B 之间摆动得越远。"]),
  scanEnvAmount: tip(
    ["Env → Scan",
      "How much the modulation envelope moves the scan during each note. Positive values push toward Frame B as the envelope rises; negative values pull back toward your drawbars."],
    ["Env. → Balayage",
      "La part de l’enveloppe de modulation appliquée au balayage pendant chaque note. Une valeur positive pousse vers le spectre B quand l’enveloppe monte\u00a0; une valeur négative ramène vers vos tirettes."],
    ["包络 → 扫描",
      "调制包络在每个音符中推动扫描位置的量。正值随包络上升推向帧 B；负值则拉回你的拉杆。"]),
  spectralDecay: tip(
    ["Spectral Decay",
      "Fades the upper harmonics during the first two seconds of each note, the higher ones faster — like a plucked string or a struck bell losing its brightness."],
    ["Amortissement spectral",
      "Atténue les harmoniques aigus pendant les deux premières secondes de chaque note, d’autant plus vite qu’ils sont hauts — comme une corde pincée ou une cloche frappée qui perd son éclat."],
    ["频谱衰减",
      "在每个音符的前两秒内让高次谐音逐渐减弱，次数越高减得越快——就像拨响的琴弦或敲响的钟逐渐失去明亮感。"]),
  bitDepth: tip(
    ["Bit Depth",
      "Coarsens the waveform to fewer amplitude steps. Off keeps it smooth; from 12 down to 2 bits it gains ever more digital grit and buzz."],
    ["Résolution en bits",
      "Réduit le nombre de paliers d’amplitude de la forme d’onde. Off la laisse lisse\u00a0; de 12 à 2\u00a0bits, le grain numérique et le bourdonnement s’accentuent."],
    ["位深",
      "减少波形的振幅级数。Off 保持平滑；从 12 位降到 2 位，数字颗粒感与嗡嗡声越来越强。"]),
  velToDecay: tip(
    ["Velocity → Decay",
      "Adds spectral decay in proportion to how hard you play: firm notes lose their upper harmonics faster, as on a real struck or plucked instrument."],
    ["Vélocité → Amortissement",
      "Ajoute de l’amortissement spectral selon la force du jeu\u00a0: les notes jouées fort perdent plus vite leurs harmoniques aigus, comme sur un véritable instrument frappé ou pincé."],
    ["力度 → 衰减",
      "按演奏力度增加频谱衰减：弹得越重，高次谐音消失得越快，就像真实的击弦或拨弦乐器。"]),
  ampAttack: tip(
    ["Amp Attack",
      "How long each note takes to rise from silence to full level, from 1 ms (a crisp start) to 5 s (a slow swell)."],
    ["Attaque (amplitude)",
      "Le temps que met chaque note pour passer du silence au plein niveau, de 1\u00a0ms (départ net) à 5\u00a0s (lente montée)."],
    ["振幅起音",
      "每个音符从无声升到满电平所需的时间，从 1 ms（干脆的起音）到 5 s（缓慢的渐强）。"]),
  ampDecay: tip(
    ["Amp Decay",
      "How long the level takes to fall from its peak to the sustain level while the key is held."],
    ["Déclin (amplitude)",
      "Le temps que met le niveau pour redescendre de son maximum au niveau de maintien, tant que la touche est enfoncée."],
    ["振幅衰减",
      "按住琴键时，电平从峰值降到延音电平所需的时间。"]),
  ampSustain: tip(
    ["Amp Sustain",
      "The level a held note settles at after the decay, as a share of full level. At 0% every note dies away like a plucked string."],
    ["Maintien (amplitude)",
      "Le niveau où se stabilise une note tenue après le déclin, en proportion du plein niveau. À 0\u00a0%, chaque note s’éteint comme une corde pincée."],
    ["振幅延音",
      "衰减结束后、音符持续按住时所停留的电平，以满电平的百分比表示。为 0% 时，每个音符都会像拨弦一样逐渐消失。"]),
  ampRelease: tip(
    ["Amp Release",
      "How long a note takes to fade to silence after you let go of the key."],
    ["Relâchement (amplitude)",
      "Le temps que met une note pour s’éteindre une fois la touche relâchée."],
    ["振幅释音",
      "松开琴键后，音符淡出至无声所需的时间。"]),
  modAttack: tip(
    ["Mod Attack",
      "How long the modulation envelope takes to rise to its peak. With Env → Scan turned up, this is how long the timbre takes to travel toward Frame B."],
    ["Attaque (modulation)",
      "Le temps que met l’enveloppe de modulation pour atteindre son maximum. Avec «\u00a0Env. → Balayage\u00a0» ouvert, c’est le temps que met le timbre pour aller vers le spectre B."],
    ["调制起音",
      "调制包络升到峰值所需的时间。调高“包络 → 扫描”后，这就是音色向帧 B 移动所用的时间。"]),
  modDecay: tip(
    ["Mod Decay",
      "How long the modulation envelope takes to fall from its peak to its sustain level, carrying the scan part of the way back."],
    ["Déclin (modulation)",
      "Le temps que met l’enveloppe de modulation pour redescendre de son maximum à son niveau de maintien, en ramenant le balayage d’autant."],
    ["调制衰减",
      "调制包络从峰值降到延音电平所需的时间，扫描位置也随之回落一部分。"]),
  modSustain: tip(
    ["Mod Sustain",
      "Where the modulation envelope rests while the key is held: the share of Env → Scan that stays applied for the rest of the note."],
    ["Maintien (modulation)",
      "Le niveau où repose l’enveloppe de modulation tant que la touche est tenue\u00a0: la part de «\u00a0Env. → Balayage\u00a0» qui reste appliquée jusqu’à la fin de la note."],
    ["调制延音",
      "按住琴键期间调制包络停留的电平，即“包络 → 扫描”在音符余下部分中保持作用的比例。"]),
  modRelease: tip(
    ["Mod Release",
      "How long the modulation envelope takes to return to zero after the key is released."],
    ["Relâchement (modulation)",
      "Le temps que met l’enveloppe de modulation pour revenir à zéro une fois la touche relâchée."],
    ["调制释音",
      "松开琴键后，调制包络回到零所需的时间。"]),
  outputLevel: tip(
    ["Output Level",
      "The instrument's final volume, from −60 dB to 0 dB. Each 6 dB down roughly halves the amplitude."],
    ["Niveau de sortie",
      "Le volume final de l’instrument, de −60\u00a0dB à 0\u00a0dB. Chaque baisse de 6\u00a0dB divise à peu près l’amplitude par deux."],
    ["输出电平",
      "乐器的最终音量，范围从 −60 dB 到 0 dB。每降低 6 dB，振幅大约减半。"]),

  // lessons (bodies begin in lower case: a caption reads "title — body")
  lessonSine: tip(
    ["Pure Sine",
      "only the fundamental (H1). One drawbar, one sine: the atom of additive synthesis."],
    ["Sinusoïde pure",
      "la fondamentale seule (H1). Une tirette, une sinusoïde\u00a0: l’atome de la synthèse additive."],
    ["纯正弦",
      "只有基频（H1）。一根拉杆，一个正弦波：加法合成的原子。"]),
  lessonSaw: tip(
    ["Sawtooth",
      "every harmonic at 1/k. All overtones falling by 1/k → a bright, buzzy ramp."],
    ["Dent de scie",
      "tous les harmoniques, en 1/k. Des partiels qui décroissent en 1/k → une rampe brillante et bourdonnante."],
    ["锯齿波",
      "所有谐音，幅度为 1/k。全部泛音按 1/k 递减 → 明亮、嗡嗡作响的斜坡波。"]),
  lessonSquare: tip(
    ["Square",
      "odd harmonics only, at 1/k. Dropping the even partials gives the hollow, reedy tone."],
    ["Carré",
      "harmoniques impairs seulement, en 1/k. Sans les partiels pairs, le timbre devient creux et nasal, comme une anche."],
    ["方波",
      "只有奇数谐音，幅度为 1/k。去掉偶数分音，便得到空洞、簧片般的音色。"]),
  lessonOrgan: tip(
    ["Organ",
      "a registration in the manner of a classic electric drawbar organ, the low drawbars pulled out: a few low harmonics, instant attack, full sustain."],
    ["Orgue",
      "une registration à la manière d’un orgue électrique à tirettes classique, tirettes graves sorties\u00a0: quelques harmoniques graves, attaque immédiate, maintien complet."],
    ["风琴",
      "仿经典电风琴的拉杆音栓配置，拉出低音拉杆：少量低次谐音、即时起音、满延音。"],
    ORGAN_NOTE),
  lessonMorph: tip(
    ["Morph Pad",
      "the scan LFO slowly morphs your drawbars toward a square; long envelopes make it breathe."],
    ["Nappe évolutive",
      "le LFO de balayage transforme lentement vos tirettes en onde carrée\u00a0; de longues enveloppes la font respirer."],
    ["渐变铺底",
      "扫描 LFO 缓慢地把你的拉杆音色变形为方波；较长的包络让它如呼吸般起伏。"],
    MORPH_NOTE),
  lessonLofi: tip(
    ["Lo-Fi Bells",
      "a spread bell spectrum + spectral-decay tilt + 8-bit quantization for digital grit."],
    ["Cloches lo-fi",
      "un spectre de cloche étalé + une pente d’amortissement spectral + une quantification sur 8\u00a0bits pour le grain numérique."],
    ["低保真钟声",
      "疏散的钟声频谱 + 频谱衰减的倾斜 + 8 位量化带来的数字颗粒感。"]),

  // harmonics
  partial1: harmonicTip(1),
  partial2: harmonicTip(2),
  partial3: harmonicTip(3),
  partial4: harmonicTip(4),
  partial5: harmonicTip(5),
  partial6: harmonicTip(6),
  partial7: harmonicTip(7),
  partial8: harmonicTip(8),
  partial9: harmonicTip(9),
  partial10: harmonicTip(10),
  partial11: harmonicTip(11),
  partial12: harmonicTip(12),
  partial13: harmonicTip(13),
  partial14: harmonicTip(14),
  partial15: harmonicTip(15),
  partial16: harmonicTip(16),
});

const HAIR = "\u200a";

export const LABELS = Object.freeze({
  // header and displays
  "label.subtitle": label(
    "Additive · Wavetable-Scan Synthesizer · A Field Guide",
    "Additif · Synthétiseur à balayage de table d’ondes · Guide de terrain",
    "加法合成 · 波表扫描合成器 · 野外图鉴"),
  "label.drawbarTitle": label("Harmonic Drawbars", "Tirettes harmoniques", "谐音拉杆"),
  "label.drawbarHint": label(
    "each bar is one overtone · the row reads as the live spectrum (glow = what's sounding)",
    "chaque tirette est un harmonique · la rangée se lit comme le spectre vivant (lueur = ce qui sonne)",
    "每根拉杆是一个泛音 · 整排即实时频谱（辉光 = 正在发声的部分）"),
  "label.waveform": label("Waveform ·", "Forme d’onde ·", "波形 ·"),
  "label.waveformHint": label(
    "the summed single-cycle shape (morphs as you scan)",
    "la somme des harmoniques sur un cycle (elle se transforme au balayage)",
    "各谐音叠加而成的单周期波形（随扫描而变形）"),

  // group headings
  "label.groupMorph": label("Morph · Wavetable", "Morphing · Table d’ondes", "变形 · 波表"),
  "label.groupSpectral": label("Spectral Shaping", "Façonnage spectral", "频谱塑形"),
  "label.groupAmpEnv": label("Amplitude Envelope", "Enveloppe d’amplitude", "振幅包络"),
  "label.groupModEnv": label("Modulation Envelope · → Scan", "Enveloppe de modulation · → Balayage", "调制包络 · → 扫描"),
  "label.groupOutput": label("Output", "Sortie", "输出"),

  // control captions (the envelope captions serve both envelope groups)
  "label.frameB": label("Frame B", "Spectre B", "帧 B"),
  "label.scan": label("Scan", "Balayage", "扫描"),
  "label.lfoRate": label("LFO Rate", "Vitesse LFO", "LFO 速率"),
  "label.lfoDepth": label("LFO Depth", "Prof. LFO", "LFO 深度"),
  "label.envScan": label("Env→Scan", "Env. → Balayage", "包络→扫描"),
  "label.spectralDecay": label("Spectral Decay", "Amort. spectral", "频谱衰减"),
  "label.bitDepth": label("Bit Depth", "Résolution", "位深"),
  "label.velDecay": label("Vel→Decay", "Vél. → Amort.", "力度→衰减"),
  "label.attack": label("Attack", "Attaque", "起音"),
  "label.decay": label("Decay", "Déclin", "衰减"),
  "label.sustain": label("Sustain", "Maintien", "延音"),
  "label.release": label("Release", "Relâche", "释音"),
  "label.level": label("Level", "Niveau", "电平"),

  // lessons
  "label.tourLabel": label("Lesson Presets", "Leçons", "教学预设"),
  "label.lessonSine": lessonFace(I18N.lessonSine),
  "label.lessonSaw": lessonFace(I18N.lessonSaw),
  "label.lessonSquare": lessonFace(I18N.lessonSquare),
  "label.lessonOrgan": lessonFace(I18N.lessonOrgan, ORGAN_NOTE),
  "label.lessonMorph": lessonFace(I18N.lessonMorph, MORPH_NOTE),
  "label.lessonLofi": lessonFace(I18N.lessonLofi),
  "label.captionDefault": label(
    "Hover any control for an explanation · pick a lesson to hear a concept.",
    "Survolez une commande pour son explication · une leçon fait entendre une notion.",
    "将指针悬停在任一控件上查看说明 · 选择一节课，聆听一个概念。"),
  "label.captionSine": lessonCaption(I18N.lessonSine),
  "label.captionSaw": lessonCaption(I18N.lessonSaw),
  "label.captionSquare": lessonCaption(I18N.lessonSquare),
  "label.captionOrgan": lessonCaption(I18N.lessonOrgan, ORGAN_NOTE),
  "label.captionMorph": lessonCaption(I18N.lessonMorph, MORPH_NOTE),
  "label.captionLofi": lessonCaption(I18N.lessonLofi),

  // keyboard: the letters are the computer keys and the same in every language
  "label.play": label("Play ·", "Jouer ·", "演奏 ·"),
  "label.kbdHint": label(
    "click the keys or use your computer keyboard (" + ["A", "S", "D", "F", "G", "H", "J", "K"].join(HAIR) + " · " + ["W", "E", "T", "Y", "U"].join(HAIR) + ")",
    "cliquez sur les touches ou jouez au clavier de l’ordinateur (" + ["A", "S", "D", "F", "G", "H", "J", "K"].join(HAIR) + " · " + ["W", "E", "T", "Y", "U"].join(HAIR) + ")",
    "点击琴键，或使用电脑键盘（A S D F G H J K · W E T Y U）"),

  // accessible names and the two faces of the hover-help switch
  "aria.settings": label("Settings", "Réglages", "设置"),
  "aria.langSelect": label("Interface language", "Langue de l’interface", "界面语言"),
  "aria.helpToggle": label("Toggle hover help", "Activer ou désactiver l’aide au survol", "开关悬停帮助"),
  "aria.keyboard": label("On-screen keyboard", "Clavier à l’écran", "屏幕键盘"),
  "ui.on": label("On", "Activée", "开"),
  "ui.off": label("Off", "Désactivée", "关"),
});

export const I18N_EXEMPT = Object.freeze([
  Object.freeze(["Kest", "first half of the product wordmark: a product name is never translated"]),
  Object.freeze(["rune", "second half of the product wordmark: a product name is never translated"]),
  Object.freeze(["English", "a language name is written in its own language"]),
  Object.freeze(["Français", "a language name is written in its own language"]),
  Object.freeze(["简体中文", "a language name is written in its own language"]),
  Object.freeze(["Sine", "a choice string of the parameter itself; the host shows it too, so page and host agree"]),
  Object.freeze(["Saw", "a choice string of the parameter itself; the host shows it too, so page and host agree"]),
  Object.freeze(["Square", "a choice string of the parameter itself; the host shows it too, so page and host agree"]),
  Object.freeze(["Odd", "a choice string of the parameter itself; the host shows it too, so page and host agree"]),
  Object.freeze(["Off", "a choice string of the parameter itself; the host shows it too, so page and host agree"]),
]);

function binding(selector, key) {
  return Object.freeze({ selector, key });
}

export const TIP_BINDINGS = Object.freeze([
  binding("#gear-btn", "gear-btn"),
  binding("#lang-select", "lang-select"),
  binding("#help-toggle", "help-toggle"),
  binding("#drawbar-panel", "drawbars"),
  binding('[data-param="frameBSource"]', "frameBSource"),
  binding('[data-param="scanPosition"]', "scanPosition"),
  binding('[data-param="scanLfoRate"]', "scanLfoRate"),
  binding('[data-param="scanLfoDepth"]', "scanLfoDepth"),
  binding('[data-param="scanEnvAmount"]', "scanEnvAmount"),
  binding('[data-param="spectralDecay"]', "spectralDecay"),
  binding('[data-param="bitDepth"]', "bitDepth"),
  binding('[data-param="velToDecay"]', "velToDecay"),
  binding('[data-param="ampAttack"]', "ampAttack"),
  binding('[data-param="ampDecay"]', "ampDecay"),
  binding('[data-param="ampSustain"]', "ampSustain"),
  binding('[data-param="ampRelease"]', "ampRelease"),
  binding('[data-param="modAttack"]', "modAttack"),
  binding('[data-param="modDecay"]', "modDecay"),
  binding('[data-param="modSustain"]', "modSustain"),
  binding('[data-param="modRelease"]', "modRelease"),
  binding('[data-param="outputLevel"]', "outputLevel"),
  binding('.tour-btn[data-preset="Pure Sine"]', "lessonSine"),
  binding('.tour-btn[data-preset="Sawtooth"]', "lessonSaw"),
  binding('.tour-btn[data-preset="Square"]', "lessonSquare"),
  binding('.tour-btn[data-preset="Organ"]', "lessonOrgan"),
  binding('.tour-btn[data-preset="Morph Pad"]', "lessonMorph"),
  binding('.tour-btn[data-preset="Lo-Fi Bells"]', "lessonLofi"),
  binding('[data-param="partial1"]', "partial1"),
  binding('[data-param="partial2"]', "partial2"),
  binding('[data-param="partial3"]', "partial3"),
  binding('[data-param="partial4"]', "partial4"),
  binding('[data-param="partial5"]', "partial5"),
  binding('[data-param="partial6"]', "partial6"),
  binding('[data-param="partial7"]', "partial7"),
  binding('[data-param="partial8"]', "partial8"),
  binding('[data-param="partial9"]', "partial9"),
  binding('[data-param="partial10"]', "partial10"),
  binding('[data-param="partial11"]', "partial11"),
  binding('[data-param="partial12"]', "partial12"),
  binding('[data-param="partial13"]', "partial13"),
  binding('[data-param="partial14"]', "partial14"),
  binding('[data-param="partial15"]', "partial15"),
  binding('[data-param="partial16"]', "partial16"),
]);

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

function recordFor(entry, lang) {
  return entry[lang] || entry.en;
}

// Fills {name} placeholders. A value that is itself a key of one of the given
// tables stands for that entry's title in the same language.
export function substitute(text, vars, lang, tables) {
  if (!vars || typeof text !== "string") return text;
  return text.replace(PLACEHOLDER, (whole, name) => {
    if (!Object.prototype.hasOwnProperty.call(vars, name)) return whole;
    const value = vars[name];
    for (const table of tables) {
      if (typeof value === "string" && Object.prototype.hasOwnProperty.call(table, value)) {
        return recordFor(table[value], lang).t;
      }
    }
    return String(value);
  });
}

export function tr(key, lang, vars) {
  if (!Object.prototype.hasOwnProperty.call(I18N, key)) {
    console.warn("i18n: missing key " + key);
    return { title: key, body: "" };
  }
  const rec = recordFor(I18N[key], lang);
  return {
    title: substitute(rec.t, vars, lang, [I18N]),
    body: substitute(rec.b, vars, lang, [I18N]),
  };
}
