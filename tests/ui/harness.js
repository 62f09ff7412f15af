// Test harness for the page: Debian's chromium driven by playwright-core, every request
// answered by the plug-in's own page-file provider (the built getUiResource, run as
// kestrune_ui_provider), and a fake native side that speaks the bridge's wire protocol.

import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync, existsSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "..", "..");
export const publicDir = path.join(repoRoot, "Source", "ui", "public");

export const ORIGIN = "http://juce.backend";
export const ROOT_URL = ORIGIN + "/";

// ctest names the provider tool; run by hand, the one in build/ serves.
const providerTool = process.env.KESTRUNE_UI_PROVIDER || path.join(repoRoot, "build", "tests", "ui", "kestrune_ui_provider");

// One provider process per browser. Requests are answered in the order they are made.
function startProvider() {
  if (!existsSync(providerTool)) throw new Error("page-file provider tool not built: " + providerTool);
  const child = spawn(providerTool, [], { stdio: ["pipe", "pipe", "inherit"] });
  const waiting = [];
  let buffer = Buffer.alloc(0);
  let failure = null;

  const fail = (error) => {
    failure = error;
    for (const w of waiting.splice(0)) w.reject(error);
  };
  child.on("error", fail);
  child.on("exit", (code) => fail(new Error("page-file provider exited with " + code)));

  child.stdout.on("data", (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    while (waiting.length > 0 && buffer.length > 0) {
      if (buffer[0] === 0) {
        buffer = buffer.subarray(1);
        waiting.shift().resolve(null);
        continue;
      }
      if (buffer.length < 5) return;
      const mimeLength = buffer.readUInt32LE(1);
      if (buffer.length < 9 + mimeLength) return;
      const dataLength = buffer.readUInt32LE(5 + mimeLength);
      const end = 9 + mimeLength + dataLength;
      if (buffer.length < end) return;
      const mimeType = buffer.toString("utf8", 5, 5 + mimeLength);
      const data = Buffer.from(buffer.subarray(9 + mimeLength, end));
      buffer = buffer.subarray(end);
      waiting.shift().resolve({ mimeType, data });
    }
  });

  return {
    // The provider's answer for a request path: { mimeType, data } or null.
    get(requestPath) {
      if (failure) return Promise.reject(failure);
      const bytes = Buffer.from(requestPath, "utf8");
      const length = Buffer.alloc(4);
      length.writeUInt32LE(bytes.length);
      return new Promise((resolve, reject) => {
        waiting.push({ resolve, reject });
        child.stdin.write(Buffer.concat([length, bytes]));
      });
    },
    stop() {
      child.removeAllListeners("exit");
      child.stdin.end();
    },
  };
}

export const DRAWBAR_IDS = Array.from({ length: 16 }, (_, i) => "partial" + (i + 1));
export const KNOB_IDS = [
  "scanPosition", "scanLfoRate", "scanLfoDepth", "scanEnvAmount", "spectralDecay", "velToDecay",
  "ampAttack", "ampDecay", "ampSustain", "ampRelease",
  "modAttack", "modDecay", "modSustain", "modRelease", "outputLevel",
];
export const COMBO_IDS = ["frameBSource", "bitDepth"];

const unit = { start: 0, end: 1, skew: 1, interval: 0.0001 };
const envTime = { start: 0.001, end: 5, skew: 0.35, interval: 0.0001 };

// Ranges and defaults of the host parameters, as the native relays push them.
export const SLIDER_PARAMS = Object.freeze({
  ...Object.fromEntries(DRAWBAR_IDS.map((id, i) => [id, { ...unit, value: i === 0 ? 1 : 0 }])),
  scanPosition: { ...unit, value: 0 },
  scanLfoRate: { start: 0.01, end: 20, skew: 0.3, interval: 0, value: 0.5, label: "Hz" },
  scanLfoDepth: { ...unit, value: 0 },
  scanEnvAmount: { start: -1, end: 1, skew: 1, interval: 0.0001, value: 0 },
  spectralDecay: { ...unit, value: 0 },
  velToDecay: { ...unit, value: 0 },
  ampAttack: { ...envTime, value: 0.005 },
  ampDecay: { ...envTime, value: 0.3 },
  ampSustain: { ...unit, value: 0.8 },
  ampRelease: { ...envTime, value: 0.1 },
  modAttack: { ...envTime, value: 0.005 },
  modDecay: { ...envTime, value: 0.3 },
  modSustain: { ...unit, value: 0.8 },
  modRelease: { ...envTime, value: 0.1 },
  outputLevel: { start: -60, end: 0, skew: 1, interval: 0.1, value: 0, label: "dB" },
});

export const COMBO_PARAMS = Object.freeze({
  frameBSource: { choices: ["Sine", "Saw", "Square", "Odd"], index: 1 },
  bitDepth: { choices: ["Off", "12", "10", "8", "6", "4", "2"], index: 0 },
});

// Runs in the page before any of its scripts: stands in for the plug-in's user
// script (initialisation data and postMessage) and answers like the native side.
function installFakeNative(config) {
  const log = [];
  const store = { language: config.language };
  const juce = (window.__JUCE__ = {});
  juce.initialisationData = {
    __juce__platform: ["linux"],
    __juce__functions: ["uiMidi", "applyFactoryPreset", "getUiLanguage", "setUiLanguage"],
    __juce__sliders: Object.keys(config.sliders),
    __juce__comboBoxes: Object.keys(config.combos),
  };

  // Answers and pushes arrive later, as queued events do from the native side.
  let queued = 0;
  const deliver = (eventId, payload) => {
    ++queued;
    setTimeout(() => {
      --queued;
      window.__JUCE__.backend.dispatchNativeEvent(eventId, JSON.stringify(payload));
    }, 0);
  };

  const answer = (name, params) => {
    if (name === "getUiLanguage") return store.language;
    if (name === "setUiLanguage") {
      store.language = params.length > 0 ? String(params[0]) : store.language;
      return store.language;
    }
    return undefined;
  };

  juce.postMessage = (text) => {
    const message = JSON.parse(text);
    log.push(message);
    const { eventId, payload } = message;

    if (eventId === "__juce__invoke") {
      if (config.neverSettle.includes(payload.name)) return;
      const result = answer(payload.name, payload.params);
      deliver("__juce__complete", result === undefined ? { promiseId: payload.resultId } : { promiseId: payload.resultId, result });
      return;
    }

    if (payload && payload.eventType === "requestInitialUpdate") {
      if (eventId.startsWith("__juce__slider")) {
        const p = config.sliders[eventId.slice("__juce__slider".length)];
        if (!p) return;
        deliver(eventId, {
          eventType: "propertiesChanged", start: p.start, end: p.end, skew: p.skew, name: "", label: p.label || "",
          numSteps: p.interval ? Math.round((p.end - p.start) / p.interval) + 1 : 0, interval: p.interval, parameterIndex: 0,
        });
        deliver(eventId, { eventType: "valueChanged", value: p.value });
      } else if (eventId.startsWith("__juce__comboBox")) {
        const c = config.combos[eventId.slice("__juce__comboBox".length)];
        if (!c) return;
        deliver(eventId, { eventType: "propertiesChanged", name: "", parameterIndex: 0, choices: c.choices });
        deliver(eventId, { eventType: "valueChanged", value: c.index / (c.choices.length - 1) });
      }
    }
  };

  window.__fake = {
    log,
    store,
    queued: () => queued,
    emit: (eventId, payload) => window.__JUCE__.backend.dispatchNativeEvent(eventId, JSON.stringify(payload)),
    clear: () => { log.length = 0; },
    relay: (id) => log.filter((m) => m.eventId === "__juce__slider" + id || m.eventId === "__juce__comboBox" + id).map((m) => m.payload),
    calls: (name) => log.filter((m) => m.eventId === "__juce__invoke" && m.payload.name === name).map((m) => m.payload.params),
  };
}

export async function launchBrowser() {
  const provider = startProvider();
  const executablePath = execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  const userDataDir = mkdtempSync(path.join(tmpdir(), "kestrune-ui-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath,
    headless: true,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--no-first-run",
    ],
    viewport: { width: 860, height: 930 },
  });
  return {
    context,
    provider,
    async close() {
      await context.close();
      provider.stop();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// Opens the page. Options: native (false for a plain browser), language (what
// "getUiLanguage" answers), neverSettle (native functions that never answer),
// viewport, deviceScaleFactor (device pixel ratio), override (served path -> text transform),
// keepStorage (keep the local storage of earlier pages, as a reopened editor does).
export async function openPage(browser, options = {}) {
  const {
    native = true, language = "en", neverSettle = [], viewport = { width: 860, height: 930 }, override = {},
    deviceScaleFactor = 0, keepStorage = false,
  } = options;

  const page = await browser.context.newPage();
  await page.setViewportSize(viewport);
  if (deviceScaleFactor) {
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send("Emulation.setDeviceMetricsOverride", { ...viewport, deviceScaleFactor, mobile: false });
  }

  const consoleMessages = [];
  const pageErrors = [];
  const unserved = [];
  page.on("console", (msg) => consoleMessages.push({ type: msg.type(), text: msg.text() }));
  page.on("pageerror", (err) => pageErrors.push(String(err)));

  await page.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) {
      unserved.push(route.request().url());
      await route.abort();
      return;
    }
    const resource = await browser.provider.get(url.pathname + url.search);
    if (!resource) {
      unserved.push(url.pathname + url.search);
      await route.fulfill({ status: 404, body: "" });
      return;
    }
    let body = resource.data;
    if (override[url.pathname]) body = Buffer.from(override[url.pathname](body.toString("utf8")), "utf8");
    await route.fulfill({ status: 200, headers: { "content-type": resource.mimeType }, body });
  });

  // Local storage outlives pages in the shared profile; a fresh page starts without it
  // unless the test reopens the editor on purpose.
  if (!keepStorage) await page.addInitScript(() => window.localStorage.clear());

  if (native) {
    await page.addInitScript(installFakeNative, {
      language, neverSettle, sliders: SLIDER_PARAMS, combos: COMBO_PARAMS,
    });
  }

  await page.goto(ROOT_URL);
  await page.evaluate(() => document.fonts.ready);
  if (native) await page.waitForFunction(() => document.querySelector("#combo-bitDepth").options.length === 7);
  // Black keys are placed on the first animation frame after start-up.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

  return { page, consoleMessages, pageErrors, unserved };
}

export function screenshotDir() {
  const dir = process.env.KESTRUNE_SCREENSHOT_DIR || path.join(repoRoot, "build", "screenshots");
  if (!existsSync(dir)) mkdirSync(dir, { recursive: true });
  return dir;
}

// Helpers that run in the page.
export const relayLog = (page, id) => page.evaluate((i) => window.__fake.relay(i), id);
export const nativeCalls = (page, name) => page.evaluate((n) => window.__fake.calls(n), name);
export const clearLog = (page) => page.evaluate(() => window.__fake.clear());
export const emit = (page, eventId, payload) =>
  page.evaluate(([e, p]) => window.__fake.emit(e, p), [eventId, payload]);

export async function centre(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

// Waits until every answer and push the fake native side has queued has reached the page. What the
// page does with an answer runs as the answer arrives, so it is done too.
export const answered = (page) => page.waitForFunction(() => window.__fake.queued() === 0, null, { polling: 5 });

// Waits for the gestures a test expects on a relay to end, counted by their end events.
export const gesturesEnded = (page, id, count = 1) => page.waitForFunction(([i, n]) =>
  window.__fake.relay(i).filter((e) => e.eventType === "sliderDragEnded").length >= n, [id, count], { polling: 5 });

// Waits until an element's computed style property has a value (a transition has ended).
export const styleReaches = (page, selector, property, value) => page.waitForFunction(([s, p, v]) =>
  getComputedStyle(document.querySelector(s))[p] === v, [selector, property, value], { polling: 5 });
