// Page controller: builds and binds the controls, draws the live displays,
// applies the interface language, runs hover help, the settings panel, the
// lessons and the playable keyboard.

import * as Juce from "./juce/index.js";
import { LANGUAGES, I18N, LABELS, TIP_BINDINGS, tr, substitute } from "./i18n.js";

// Language-layer state comes first so that nothing below can reach it before it exists.
let uiLanguage = "en";
let getUiLanguageNative = null;
let setUiLanguageNative = null;

// ---------------------------------------------------------------------------
// Parameter inventory

const NUM_PARTIALS = 16;
const DRAWBAR_IDS = Array.from({ length: NUM_PARTIALS }, (_, i) => "partial" + (i + 1));
const KNOB_IDS = [
  "scanPosition", "scanLfoRate", "scanLfoDepth", "scanEnvAmount", "spectralDecay", "velToDecay",
  "ampAttack", "ampDecay", "ampSustain", "ampRelease",
  "modAttack", "modDecay", "modSustain", "modRelease",
  "outputLevel",
];
const COMBO_IDS = ["frameBSource", "bitDepth"];

const KNOB_MIN_DEG = -135;
const KNOB_MAX_DEG = 135;
const DRAG_TRAVEL_PX = 220;
const DRAWBAR_STEP = 0.04;
const KNOB_STEP = 0.02;

const DESIGN_W = 860;
const DESIGN_H = 930;

const sliderState = new Map();
const comboState = new Map();
const drawbarCells = new Map();

let uiScale = 1;
let scope = null;
let lastScope = null;
// What the scope's store shows now: the points and the size they were drawn at, or null after the
// store was cleared.
let drawnScope = null;

function clamp01(x) {
  return Math.min(1, Math.max(0, x));
}

// ---------------------------------------------------------------------------
// Readouts

const percent = (v) => String(Math.round(v * 100)) + "%";
const seconds = (v) => (v < 1 ? String(Math.round(v * 1000)) + " ms" : v.toFixed(2) + " s");

const FORMAT = Object.freeze({
  scanPosition: percent,
  scanLfoDepth: percent,
  spectralDecay: percent,
  velToDecay: percent,
  ampSustain: percent,
  modSustain: percent,
  scanEnvAmount: (v) => (v >= 0 ? "+" : "") + percent(v),
  scanLfoRate: (v) => v.toFixed(2) + " Hz",
  ampAttack: seconds,
  ampDecay: seconds,
  ampRelease: seconds,
  modAttack: seconds,
  modDecay: seconds,
  modRelease: seconds,
  outputLevel: (v) => v.toFixed(1) + " dB",
});

function formatFor(id) {
  return Object.prototype.hasOwnProperty.call(FORMAT, id) ? FORMAT[id] : (v) => v.toFixed(2);
}

function normToDeg(n) {
  return KNOB_MIN_DEG + n * (KNOB_MAX_DEG - KNOB_MIN_DEG);
}

// ---------------------------------------------------------------------------
// Parameter controls

function buildDrawbars() {
  const bay = document.getElementById("drawbarBay");
  if (!bay) return;

  for (let k = 1; k <= NUM_PARTIALS; ++k) {
    const id = "partial" + k;
    const cell = document.createElement("div");
    cell.className = "drawbar-cell " + (k === 1 ? "db-fundamental" : k % 2 === 1 ? "db-odd" : "db-even");
    cell.setAttribute("data-param", id);

    const track = document.createElement("div");
    track.className = "drawbar";
    track.id = "drawbar-" + id;
    track.setAttribute("role", "slider");
    track.setAttribute("aria-orientation", "vertical");
    track.setAttribute("tabindex", "0");
    track.setAttribute("data-i18n-aria", id);

    const fill = document.createElement("div");
    fill.className = "drawbar-fill";
    fill.id = "fill-" + id;

    const live = document.createElement("div");
    live.className = "drawbar-live";
    live.id = "live-" + id;

    track.append(fill, live);

    const num = document.createElement("div");
    num.className = "drawbar-num";
    num.textContent = String(k);

    const val = document.createElement("div");
    val.className = "drawbar-val";
    val.id = "val-" + id;
    val.textContent = "0";

    cell.append(track, num, val);
    bay.appendChild(cell);
    drawbarCells.set(id, cell);
  }
}

// One fine step as a complete gesture, even when clamping leaves the value unchanged.
function nudge(state, delta, after) {
  const n = clamp01(state.getNormalisedValue() + delta);
  state.sliderDragStarted();
  state.setNormalisedValue(n);
  state.sliderDragEnded();
  if (after) after();
}

function arrowDelta(key, step) {
  if (key === "ArrowUp" || key === "ArrowRight") return step;
  if (key === "ArrowDown" || key === "ArrowLeft") return -step;
  return 0;
}

// Drag plumbing shared by drawbars and knobs: one gesture per press of the primary
// button (or a touch or pen contact), ended exactly once by a release or cancel that
// reaches the window.
function bindDrag(element, state, onPress, onMove) {
  let dragging = false;

  const move = (e) => {
    if (!dragging) return;
    onMove(e);
    e.preventDefault();
  };

  const end = () => {
    if (!dragging) return;
    dragging = false;
    state.sliderDragEnded();
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", end);
    window.removeEventListener("pointercancel", end);
  };

  element.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    if (dragging) return;
    dragging = true;
    state.sliderDragStarted();
    onPress(e);
    try {
      element.setPointerCapture(e.pointerId);
    } catch (_) {
      // Without capture the drag still ends on a release that reaches the window.
    }
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
  });
}

function bindNudges(element, state, step, after) {
  element.addEventListener("wheel", (e) => {
    e.preventDefault();
    nudge(state, e.deltaY < 0 ? step : -step, after);
  }, { passive: false });

  element.addEventListener("keydown", (e) => {
    const delta = arrowDelta(e.key, step);
    if (delta === 0) return;
    e.preventDefault();
    nudge(state, delta, after);
  });
}

function bindDrawbar(id) {
  const state = Juce.getSliderState(id);
  sliderState.set(id, state);

  const track = document.getElementById("drawbar-" + id);
  const fill = document.getElementById("fill-" + id);
  const readout = document.getElementById("val-" + id);

  if (!track) {
    console.error("Missing drawbar element: drawbar-" + id);
    return;
  }

  const update = () => {
    const n = state.getNormalisedValue();
    const p = Math.round(state.getScaledValue() * 100);
    if (fill) fill.style.height = n * 100 + "%";
    if (readout) readout.textContent = String(p);
    track.setAttribute("aria-valuemin", "0");
    track.setAttribute("aria-valuemax", "100");
    track.setAttribute("aria-valuenow", String(p));
    track.setAttribute("aria-valuetext", p + "%");
  };

  state.valueChangedEvent.addListener(update);
  state.propertiesChangedEvent.addListener(update);
  update();

  // The bar's top follows the pointer at any page scale: the rectangle is in window pixels.
  const setFromY = (y) => {
    const r = track.getBoundingClientRect();
    state.setNormalisedValue(clamp01((r.bottom - y) / r.height));
    update();
  };

  bindDrag(track, state, (e) => setFromY(e.clientY), (e) => setFromY(e.clientY));
  bindNudges(track, state, DRAWBAR_STEP, update);
}

function updateKnobVisual(id) {
  const state = sliderState.get(id);
  if (!state) return;

  const n = state.getNormalisedValue();
  const v = state.getScaledValue();
  const text = formatFor(id)(v);

  const knob = document.getElementById("knob-" + id);
  if (knob) {
    const stem = knob.querySelector(".knob-stem");
    if (stem) stem.style.transform = "translate(-50%, -100%) rotate(" + normToDeg(n) + "deg)";

    const props = state.properties || {};
    knob.setAttribute("aria-valuemin", String(props.start ?? 0));
    knob.setAttribute("aria-valuemax", String(props.end ?? 1));
    knob.setAttribute("aria-valuenow", String(v));
    knob.setAttribute("aria-valuetext", text);
  }

  const readout = document.getElementById("val-" + id);
  if (readout) readout.textContent = text;
}

function bindKnob(id) {
  const state = Juce.getSliderState(id);
  sliderState.set(id, state);

  const update = () => updateKnobVisual(id);
  state.valueChangedEvent.addListener(update);
  state.propertiesChangedEvent.addListener(update);
  update();

  const knob = document.getElementById("knob-" + id);
  if (!knob) {
    console.error("Missing knob element: knob-" + id);
    return;
  }

  knob.setAttribute("tabindex", "0");
  knob.setAttribute("role", "slider");

  // Relative drag, always worked out from the press: 220 window pixels sweep the range.
  let pressY = 0;
  let pressValue = 0;

  bindDrag(knob, state, (e) => {
    pressY = e.clientY;
    pressValue = state.getNormalisedValue();
  }, (e) => {
    state.setNormalisedValue(clamp01(pressValue + (pressY - e.clientY) / DRAG_TRAVEL_PX));
    update();
  });

  bindNudges(knob, state, KNOB_STEP, update);
}

function bindCombo(id) {
  const state = Juce.getComboBoxState(id);
  comboState.set(id, state);

  const select = document.getElementById("combo-" + id);
  if (!select) {
    console.error("Missing combo element: combo-" + id);
    return;
  }

  const buildOptions = () => {
    const choices = (state.properties && state.properties.choices) || [];
    if (choices.length === 0 || select.options.length === choices.length) return;

    select.textContent = "";
    choices.forEach((choice, index) => {
      const option = document.createElement("option");
      option.value = String(index);
      option.textContent = String(choice);
      select.appendChild(option);
    });
  };

  const refresh = () => {
    buildOptions();
    const i = state.getChoiceIndex();
    if (i >= 0 && i < select.options.length) select.selectedIndex = i;
  };

  state.valueChangedEvent.addListener(refresh);
  state.propertiesChangedEvent.addListener(refresh);
  refresh();

  select.addEventListener("change", () => state.setChoiceIndex(select.selectedIndex));
}

// ---------------------------------------------------------------------------
// Page scale and live displays

function applyUiScale() {
  const frame = document.querySelector(".frame");
  if (!frame) return;

  const s = Math.min(window.innerWidth / DESIGN_W, window.innerHeight / DESIGN_H);
  uiScale = s > 0 && Math.abs(s - 1) > 0.002 ? s : 1;
  frame.style.transform = uiScale === 1 ? "" : "scale(" + uiScale + ")";
}

function makeCanvas(id) {
  const canvas = document.getElementById(id);
  if (!canvas) return null;
  const ctx = canvas.getContext("2d");

  // Store pixels follow device pixels at the current page scale; drawing stays
  // in design pixels. Assigning a size clears the canvas, so only a real change does.
  let storeScale = 1;
  const resize = () => {
    const d = (window.devicePixelRatio || 1) * uiScale;
    const w = Math.max(1, Math.round(canvas.clientWidth * d));
    const h = Math.max(1, Math.round(canvas.clientHeight * d));
    if (canvas.width === w && canvas.height === h) return false;
    canvas.width = w;
    canvas.height = h;
    drawnScope = null;
    storeScale = d;
    ctx.setTransform(d, 0, 0, d, 0, 0);
    return true;
  };

  resize();

  // A browser that drops the store under memory pressure hands back a cleared one, with the
  // context's state reset.
  canvas.addEventListener("contextrestored", () => {
    ctx.setTransform(storeScale, 0, 0, storeScale, 0, 0);
    drawnScope = null;
    if (lastScope) drawScope(lastScope);
  });

  if (typeof ResizeObserver === "function") {
    new ResizeObserver(() => {
      if (resize() && lastScope) drawScope(lastScope);
    }).observe(canvas);
  }

  return { canvas, ctx, resize };
}

function sameScopeDrawing(drawn, points, w, h) {
  if (!drawn || drawn.w !== w || drawn.h !== h || drawn.points.length !== points.length) return false;
  for (let i = 0; i < points.length; ++i) if (!Object.is(drawn.points[i], points[i])) return false;
  return true;
}

function drawScope(arr) {
  lastScope = arr;
  if (!scope) return;

  const { canvas, ctx } = scope;
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  const points = Array.isArray(arr) ? arr : [];

  // While nothing sounds every tick brings the same flat trace. Drawing it again would change no
  // pixel, yet the browser would repaint the scope and everything beneath it.
  if (sameScopeDrawing(drawnScope, points, w, h)) return;
  drawnScope = { points: points.slice(), w, h };

  ctx.clearRect(0, 0, w, h);

  ctx.strokeStyle = "rgba(139,115,85,0.25)";
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(0, h / 2);
  ctx.lineTo(w, h / 2);
  ctx.stroke();

  const n = points.length;
  if (n < 2) return;

  ctx.strokeStyle = "#9ec46f";
  ctx.lineWidth = 2;
  ctx.lineJoin = "round";
  ctx.beginPath();
  for (let i = 0; i < n; ++i) {
    const x = (i / (n - 1)) * w;
    const y = h / 2 - points[i] * (h / 2 - 3);
    if (i === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  }
  ctx.stroke();
}

function updateDrawbarSpectrum(sounding, levels) {
  const lit = Boolean(sounding) && levels != null;

  for (let k = 1; k <= NUM_PARTIALS; ++k) {
    const id = "partial" + k;
    const cell = drawbarCells.get(id);
    const live = document.getElementById("live-" + id);
    if (!cell || !live) continue;

    if (lit) {
      cell.classList.add("sounding");
      const level = Number(levels[k - 1]);
      if (k - 1 < levels.length && !Number.isNaN(level)) live.style.height = clamp01(level) * 100 + "%";
    } else {
      cell.classList.remove("sounding");
    }
  }
}

function setupVizEvents() {
  const backend = window.__JUCE__ && window.__JUCE__.backend;
  if (!backend) {
    console.error("window.__JUCE__.backend unavailable — viz events will not arrive.");
    return;
  }

  backend.addEventListener("drawbarSpectrumUpdate", (payload) => {
    if (payload == null) return;
    updateDrawbarSpectrum(Boolean(payload.sounding), payload.levels);
  });
  backend.addEventListener("scopeUpdate", (payload) => drawScope(payload));
}

function rewireResize() {
  window.addEventListener("resize", () => {
    applyUiScale();
    if (scope) scope.resize();
    if (lastScope) drawScope(lastScope);
  });
}

// ---------------------------------------------------------------------------
// Interface language

function hasKey(table, key) {
  return Object.prototype.hasOwnProperty.call(table, key);
}

function trLabel(key, lang, vars) {
  const entry = hasKey(LABELS, key) ? LABELS[key] : hasKey(I18N, key) ? I18N[key] : null;
  if (!entry) {
    console.warn("i18n: missing label key " + key);
    return key;
  }
  const rec = entry[lang] || entry.en;
  return substitute(rec.t, vars, lang, [LABELS, I18N]);
}

function applyLabel(el) {
  const key = el.getAttribute("data-i18n");
  if (!key) return;

  let vars;
  const rawVars = el.getAttribute("data-i18n-vars");
  if (rawVars !== null) {
    try {
      vars = JSON.parse(rawVars);
    } catch (_) {
      console.warn("i18n: bad vars on " + key);
      vars = undefined;
    }
  }
  el.textContent = trLabel(key, uiLanguage, vars);
}

const ATTRIBUTE_KEYS = [
  ["data-i18n-aria", "aria-label"],
  ["data-i18n-placeholder", "placeholder"],
  ["data-i18n-alt", "alt"],
];

function applyI18nAttributes(el) {
  for (const [keyAttr, target] of ATTRIBUTE_KEYS) {
    const key = el.getAttribute(keyAttr);
    if (key) el.setAttribute(target, trLabel(key, uiLanguage));
  }
}

function setLabel(el, key, vars) {
  if (!el) return;
  el.setAttribute("data-i18n", key);
  if (vars != null) el.setAttribute("data-i18n-vars", JSON.stringify(vars));
  else el.removeAttribute("data-i18n-vars");
  applyLabel(el);
}

function applyI18n(code) {
  uiLanguage = LANGUAGES.includes(code) ? code : "en";
  document.documentElement.setAttribute("lang", uiLanguage);

  for (const row of TIP_BINDINGS) {
    const found = document.querySelector(row.selector);
    if (!found) {
      console.warn("i18n: tip target not found: " + row.selector);
      continue;
    }
    const anchor = row.wrapper ? found.closest(row.wrapper) || found : found;
    const { title, body } = tr(row.key, uiLanguage, row.vars);
    anchor.setAttribute("data-tip-title", title);
    anchor.setAttribute("data-tip", body);
  }

  document.querySelectorAll("[data-i18n]").forEach(applyLabel);
  document.querySelectorAll("[data-i18n-aria], [data-i18n-placeholder], [data-i18n-alt]").forEach(applyI18nAttributes);

  const menu = document.getElementById("lang-select");
  if (menu && menu.value !== uiLanguage) menu.value = uiLanguage;
}

function initI18n() {
  window.__setLanguage = applyI18n;
  window.__setLabel = setLabel;
  window.__reapplyI18n = () => applyI18n(uiLanguage);

  try {
    getUiLanguageNative = Juce.getNativeFunction("getUiLanguage");
    setUiLanguageNative = Juce.getNativeFunction("setUiLanguage");
  } catch (error) {
    getUiLanguageNative = null;
    setUiLanguageNative = null;
    console.warn("Language preference not available, session-only:", error);
  }

  // English at once, so the page never waits on the native answer half-translated.
  try {
    applyI18n("en");
  } catch (error) {
    console.error("i18n init failed:", error);
  }

  if (getUiLanguageNative) {
    const readFailed = (error) => console.warn("Could not read language preference:", error);
    try {
      Promise.resolve(getUiLanguageNative()).then((code) => {
        try {
          applyI18n(code);
        } catch (error) {
          readFailed(error);
        }
      }, readFailed);
    } catch (error) {
      readFailed(error);
    }
  }

  const menu = document.getElementById("lang-select");
  if (menu) {
    menu.addEventListener("change", () => {
      applyI18n(menu.value);
      if (!setUiLanguageNative) return;
      try {
        Promise.resolve(setUiLanguageNative(uiLanguage)).catch(() => {});
      } catch (_) {
        // The page keeps the new language even when it cannot be stored.
      }
    });
  }
}

// ---------------------------------------------------------------------------
// Hover help, its switch and the settings panel

const TIPS_STORAGE_KEY = "kestr.tipsEnabled";

let tipsEnabled = true;
let hideTooltip = () => {};

function anchorOf(node) {
  return node && typeof node.closest === "function" ? node.closest("[data-tip]") : null;
}

function setupTooltips() {
  const tip = document.getElementById("tooltip");
  if (!tip) return;

  let active = null;
  let lastInputWasPointer = false;
  let pressedAnchor = null;

  const place = (x, y) => {
    const w = tip.offsetWidth;
    const h = tip.offsetHeight;
    let left = x + 14;
    let top = y + 16;
    if (left + w > window.innerWidth - 8) left = x - w - 14;
    if (top + h > window.innerHeight - 8) top = y - h - 12;
    tip.style.left = Math.max(8, left) + "px";
    tip.style.top = Math.max(8, top) + "px";
  };

  const show = (anchor, x, y) => {
    if (!tipsEnabled) return;
    const title = anchor.getAttribute("data-tip-title") || "";
    const body = anchor.getAttribute("data-tip") || "";
    if (!title && !body) return;

    tip.textContent = "";
    if (title) {
      const span = document.createElement("span");
      span.className = "tip-title";
      span.textContent = title;
      tip.appendChild(span);
    }
    if (body) tip.appendChild(document.createTextNode(body));

    tip.classList.add("show");
    tip.setAttribute("aria-hidden", "false");
    place(x, y);
  };

  const hide = () => {
    tip.classList.remove("show");
    tip.setAttribute("aria-hidden", "true");
    active = null;
  };
  hideTooltip = hide;

  document.addEventListener("pointerover", (e) => {
    const anchor = anchorOf(e.target);
    if (!anchor || anchor === active || anchor === pressedAnchor) return;
    active = anchor;
    show(anchor, e.clientX, e.clientY);
  });

  document.addEventListener("pointermove", (e) => {
    if (active && tip.classList.contains("show") && anchorOf(e.target) === active) place(e.clientX, e.clientY);
  });

  document.addEventListener("pointerout", (e) => {
    const entering = anchorOf(e.relatedTarget);
    if (pressedAnchor && pressedAnchor !== entering) pressedAnchor = null;
    if (active && entering !== active) hide();
  });

  document.addEventListener("pointerdown", (e) => {
    lastInputWasPointer = true;
    pressedAnchor = anchorOf(e.target);
    hide();
  });

  document.addEventListener("focusin", (e) => {
    if (lastInputWasPointer) return;
    const anchor = anchorOf(e.target);
    if (!anchor) return;
    active = anchor;
    const r = anchor.getBoundingClientRect();
    show(anchor, r.left + r.width / 2, r.bottom);
  });

  document.addEventListener("focusout", () => hide());

  document.addEventListener("keydown", (e) => {
    lastInputWasPointer = false;
    if (e.key === "Escape") hide();
  });
}

function applyTipsEnabled(on) {
  tipsEnabled = Boolean(on);
  if (!tipsEnabled) hideTooltip();

  const toggle = document.getElementById("help-toggle");
  if (toggle) {
    toggle.setAttribute("aria-pressed", tipsEnabled ? "true" : "false");
    setLabel(toggle, tipsEnabled ? "ui.on" : "ui.off");
  }
}

function setupTipsToggle() {
  const toggle = document.getElementById("help-toggle");
  if (!toggle) {
    console.error("Missing help-toggle element");
    return;
  }

  let stored = null;
  try {
    stored = window.localStorage.getItem(TIPS_STORAGE_KEY);
  } catch (_) {
    stored = null;
  }
  applyTipsEnabled(stored !== "false");

  toggle.addEventListener("click", () => {
    applyTipsEnabled(!tipsEnabled);
    try {
      window.localStorage.setItem(TIPS_STORAGE_KEY, tipsEnabled ? "true" : "false");
    } catch (_) {
      // Unstorable: the switch still works until the page closes.
    }
  });
}

function setupSettingsPopover() {
  const gear = document.getElementById("gear-btn");
  const panel = document.getElementById("settings-popover");
  if (!gear || !panel) {
    console.warn("Settings popover missing — language selector unavailable");
    return;
  }

  const isOpen = () => !panel.hasAttribute("hidden");
  const setOpen = (open) => {
    if (open) panel.removeAttribute("hidden");
    else panel.setAttribute("hidden", "");
    gear.setAttribute("aria-expanded", open ? "true" : "false");
  };

  gear.addEventListener("click", (e) => {
    e.stopPropagation();
    setOpen(!isOpen());
  });

  // A press, not a click: the panel is gone at the start of a drag, not at its end.
  document.addEventListener("pointerdown", (e) => {
    if (!isOpen() || panel.contains(e.target) || gear.contains(e.target)) return;
    setOpen(false);
  });

  document.addEventListener("keydown", (e) => {
    if (e.key !== "Escape" || !isOpen()) return;
    setOpen(false);
    gear.focus();
  });
}

// ---------------------------------------------------------------------------
// Lessons

const LESSON_CAPTION_WRITERS = Object.freeze({
  "Pure Sine": (el) => setLabel(el, "label.captionSine"),
  "Sawtooth": (el) => setLabel(el, "label.captionSaw"),
  "Square": (el) => setLabel(el, "label.captionSquare"),
  "Organ": (el) => setLabel(el, "label.captionOrgan"),
  "Morph Pad": (el) => setLabel(el, "label.captionMorph"),
  "Lo-Fi Bells": (el) => setLabel(el, "label.captionLofi"),
});

let applyPresetFn = null;

function setupPresets() {
  try {
    applyPresetFn = Juce.getNativeFunction("applyFactoryPreset");
  } catch (_) {
    applyPresetFn = null;
  }

  document.querySelectorAll(".tour-btn").forEach((button) => {
    button.addEventListener("click", () => applyLesson(button.getAttribute("data-preset")));
  });
}

async function applyLesson(name) {
  if (applyPresetFn) {
    try {
      await applyPresetFn(name);
    } catch (_) {
      // A failed preset still moves caption and highlight.
    }
  }

  const caption = document.getElementById("tourCaption");
  if (caption) {
    if (hasKey(LESSON_CAPTION_WRITERS, name)) LESSON_CAPTION_WRITERS[name](caption);
    else setLabel(caption, "label.captionDefault");
  }

  document.querySelectorAll(".tour-btn").forEach((button) => {
    button.classList.toggle("active", button.getAttribute("data-preset") === name);
  });
}

// ---------------------------------------------------------------------------
// Playable keyboard

const KB_LOW = 48;
const KB_HIGH = 72;
const BLACK_OFFSETS = new Set([1, 3, 6, 8, 10]);
const QWERTY = Object.freeze({
  a: 60, w: 61, s: 62, e: 63, d: 64, f: 65, t: 66, g: 67, y: 68, h: 69, u: 70, j: 71, k: 72,
});

const keyEls = new Map();
const heldNotes = new Set();
let pointerNote = null;
let uiMidiFn = null;

function noteOn(note, velocity = 0.8) {
  if (note < 0 || note > 127 || heldNotes.has(note)) return;
  heldNotes.add(note);
  if (uiMidiFn) uiMidiFn(note, true, velocity);
  const key = keyEls.get(note);
  if (key) key.classList.add("active");
}

function noteOff(note) {
  if (!heldNotes.has(note)) return;
  heldNotes.delete(note);
  if (uiMidiFn) uiMidiFn(note, false, 0);
  const key = keyEls.get(note);
  if (key) key.classList.remove("active");
}

function releaseAll() {
  for (const note of Array.from(heldNotes)) noteOff(note);
  pointerNote = null;
}

function qwertyNote(e) {
  const key = typeof e.key === "string" ? e.key.toLowerCase() : "";
  return hasKey(QWERTY, key) ? QWERTY[key] : null;
}

function positionBlacks() {
  for (const [note, key] of keyEls) {
    if (!key.classList.contains("key-black")) continue;
    const below = keyEls.get(note - 1);
    if (!below) continue;
    key.style.left = below.offsetLeft + below.offsetWidth - key.offsetWidth / 2 + "px";
  }
}

function buildKeys(keyboard) {
  const letters = new Map(Object.entries(QWERTY).map(([letter, note]) => [note, letter]));
  const blacks = [];

  for (let note = KB_LOW; note <= KB_HIGH; ++note) {
    const black = BLACK_OFFSETS.has(note % 12);
    const key = document.createElement("div");
    key.className = "key " + (black ? "key-black" : "key-white");
    key.setAttribute("data-note", String(note));

    if (letters.has(note)) {
      const label = document.createElement("span");
      label.className = "key-label";
      label.textContent = letters.get(note).toUpperCase();
      key.appendChild(label);
    }

    keyEls.set(note, key);
    if (black) blacks.push(key);
    else keyboard.appendChild(key);
  }

  blacks.forEach((key) => keyboard.appendChild(key));
}

function keyNoteOf(keyboard, target) {
  const key = target && typeof target.closest === "function" ? target.closest(".key") : null;
  return key && keyboard.contains(key) ? Number(key.getAttribute("data-note")) : null;
}

function setupKeyboard() {
  const keyboard = document.getElementById("keyboard");
  if (!keyboard) return;

  try {
    uiMidiFn = Juce.getNativeFunction("uiMidi");
  } catch (_) {
    uiMidiFn = null;
  }

  buildKeys(keyboard);
  requestAnimationFrame(positionBlacks);
  window.addEventListener("resize", positionBlacks);

  // Only the primary button plays: a context menu may take the release of any other.
  keyboard.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    const note = keyNoteOf(keyboard, e.target);
    if (note === null) return;
    // Touch input captures the pointer implicitly; release it so a finger can glide too.
    if (e.target.hasPointerCapture && e.target.hasPointerCapture(e.pointerId)) e.target.releasePointerCapture(e.pointerId);
    pointerNote = note;
    noteOn(note);
    e.preventDefault();
  });

  keyboard.addEventListener("pointerover", (e) => {
    if (pointerNote === null) return;
    const note = keyNoteOf(keyboard, e.target);
    if (note === null || note === pointerNote) return;
    noteOff(pointerNote);
    noteOn(note);
    pointerNote = note;
  });

  const releasePointer = () => {
    if (pointerNote === null) return;
    const note = pointerNote;
    pointerNote = null;
    noteOff(note);
  };
  window.addEventListener("pointerup", releasePointer);
  window.addEventListener("pointercancel", releasePointer);

  window.addEventListener("keydown", (e) => {
    if (e.repeat || e.metaKey || e.ctrlKey || e.altKey) return;
    const note = qwertyNote(e);
    if (note === null) return;
    noteOn(note);
    e.preventDefault();
  });

  window.addEventListener("keyup", (e) => {
    const note = qwertyNote(e);
    if (note !== null) noteOff(note);
  });

  // Guard against notes left sounding when a release goes to another window.
  window.addEventListener("blur", releaseAll);
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) releaseAll();
  });
}

// ---------------------------------------------------------------------------
// Start-up

function boot() {
  applyUiScale();
  scope = makeCanvas("scopeCanvas");
  buildDrawbars();

  try {
    setupSettingsPopover();
  } catch (error) {
    console.error("settings popover init failed:", error);
  }
  try {
    initI18n();
  } catch (error) {
    console.error("i18n init failed:", error);
  }
  try {
    setupTipsToggle();
  } catch (error) {
    console.error("tips toggle init failed:", error);
  }

  DRAWBAR_IDS.forEach(bindDrawbar);
  KNOB_IDS.forEach(bindKnob);
  COMBO_IDS.forEach(bindCombo);

  setupTooltips();
  setupPresets();
  setupKeyboard();
  setupVizEvents();
  rewireResize();

  drawScope(new Array(128).fill(0));
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", boot);
else boot();
