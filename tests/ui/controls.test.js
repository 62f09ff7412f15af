// Start-up and the parameter controls: binding, drags, nudges, readouts and menus.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  launchBrowser, openPage, relayLog, clearLog, emit, centre, gesturesEnded,
  DRAWBAR_IDS, KNOB_IDS, COMBO_IDS,
} from "./harness.js";

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const problems = (messages) => messages.filter((m) => m.type === "error" || m.type === "warning");

const readouts = (page) =>
  page.evaluate(() => Object.fromEntries([...document.querySelectorAll("[id^='val-']")].map((e) => [e.id.slice(4), e.textContent])));

const stemAngle = (page, id) =>
  page.evaluate((i) => document.querySelector("#knob-" + i + " .knob-stem").style.transform, id);

// Gesture events of one relay, without the initial request.
async function gesture(page, id) {
  return (await relayLog(page, id)).filter((p) => p.eventType !== "requestInitialUpdate");
}

function assertOneGesture(events, expectedValues) {
  const types = events.map((e) => e.eventType);
  assert.equal(types[0], "sliderDragStarted", JSON.stringify(types));
  assert.equal(types[types.length - 1], "sliderDragEnded", JSON.stringify(types));
  assert.equal(types.filter((t) => t === "sliderDragStarted").length, 1);
  assert.equal(types.filter((t) => t === "sliderDragEnded").length, 1);
  const values = events.filter((e) => e.eventType === "valueChanged").map((e) => e.value);
  if (expectedValues) {
    assert.equal(values.length, expectedValues.length, JSON.stringify(values));
    values.forEach((v, i) => assert.ok(Math.abs(v - expectedValues[i]) < 1e-9, `value ${i}: ${v} vs ${expectedValues[i]}`));
  }
  return values;
}

test("start-up binds all 33 controls and shows the values the relays push", async () => {
  const { page, consoleMessages, pageErrors, unserved } = await openPage(browser);

  const requested = await page.evaluate(() =>
    window.__fake.log.filter((m) => m.payload && m.payload.eventType === "requestInitialUpdate").map((m) => m.eventId));
  assert.deepEqual(requested, [
    ...[...DRAWBAR_IDS, ...KNOB_IDS].map((id) => "__juce__slider" + id),
    ...COMBO_IDS.map((id) => "__juce__comboBox" + id),
  ]);

  const r = await readouts(page);
  assert.equal(r.partial1, "100");
  for (const id of DRAWBAR_IDS.slice(1)) assert.equal(r[id], "0");
  assert.deepEqual(
    KNOB_IDS.map((id) => r[id]),
    ["0%", "0.50 Hz", "0%", "+0%", "0%", "0%", "5 ms", "300 ms", "80%", "100 ms", "5 ms", "300 ms", "80%", "100 ms", "0.0 dB"]);

  const knob = await page.evaluate(() => {
    const k = document.getElementById("knob-scanEnvAmount");
    return ["tabindex", "role", "aria-valuemin", "aria-valuemax", "aria-valuenow", "aria-valuetext"].map((a) => k.getAttribute(a));
  });
  assert.deepEqual(knob, ["0", "slider", "-1", "1", "0", "+0%"]);
  assert.equal(await stemAngle(page, "scanPosition"), "translate(-50%, -100%) rotate(-135deg)");
  assert.equal(await stemAngle(page, "outputLevel"), "translate(-50%, -100%) rotate(135deg)");
  assert.equal(await stemAngle(page, "scanEnvAmount"), "translate(-50%, -100%) rotate(0deg)");

  const bar = await page.evaluate(() => {
    const t = document.getElementById("drawbar-partial1");
    return [document.getElementById("fill-partial1").style.height, t.getAttribute("aria-valuenow"), t.getAttribute("aria-valuetext"),
      t.getAttribute("aria-valuemin"), t.getAttribute("aria-valuemax")];
  });
  assert.deepEqual(bar, ["100%", "100", "100%", "0", "100"]);
  const orientations = await page.evaluate(() => [...document.querySelectorAll(".drawbar")].map((t) => t.getAttribute("aria-orientation")));
  assert.deepEqual(orientations, new Array(16).fill("vertical"));

  const menus = await page.evaluate(() => ["frameBSource", "bitDepth"].map((id) => {
    const s = document.getElementById("combo-" + id);
    return [[...s.options].map((o) => o.value + ":" + o.textContent).join(","), s.selectedIndex];
  }));
  assert.deepEqual(menus, [["0:Sine,1:Saw,2:Square,3:Odd", 1], ["0:Off,1:12,2:10,3:8,4:6,5:4,6:2", 0]]);

  assert.deepEqual(problems(consoleMessages), []);
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(unserved, []);
  await page.close();
});

test("outside the plug-in the page starts with only the bridge's placeholder warning", async () => {
  const { page, consoleMessages, pageErrors, unserved } = await openPage(browser, { native: false });

  const reported = problems(consoleMessages);
  assert.equal(reported.length, 1, JSON.stringify(reported));
  assert.equal(reported[0].type, "warning");
  assert.match(reported[0].text, /placeholder bridge/);
  assert.deepEqual(pageErrors, []);
  assert.deepEqual(unserved, [], "every page file loads from the provider's paths, nothing else is fetched");

  const r = await readouts(page);
  for (const id of DRAWBAR_IDS) assert.equal(r[id], "0");
  assert.deepEqual(
    KNOB_IDS.map((id) => r[id]),
    ["0%", "0.00 Hz", "0%", "+0%", "0%", "0%", "0 ms", "0 ms", "0%", "0 ms", "0 ms", "0 ms", "0%", "0 ms", "0.0 dB"]);
  for (const id of KNOB_IDS) assert.equal(await stemAngle(page, id), "translate(-50%, -100%) rotate(-135deg)");
  assert.equal(await page.evaluate(() => document.getElementById("fill-partial1").style.height), "0%");
  assert.deepEqual(await page.evaluate((ids) => ids.map((id) => document.getElementById("combo-" + id).options.length), COMBO_IDS), [0, 0]);

  const fontsLoaded = await page.evaluate(() =>
    ["400 12px 'EB Garamond'", "italic 400 12px 'EB Garamond'", "700 12px 'EB Garamond'"].map((f) => document.fonts.check(f)));
  assert.deepEqual(fontsLoaded, [true, true, true]);
  await page.close();
});

test("start-up survives a throwing translation table and still binds every control", async () => {
  const { page, consoleMessages, pageErrors } = await openPage(browser, {
    override: {
      "/js/i18n.js": (text) => {
        assert.ok(text.includes("export const TIP_BINDINGS = Object.freeze(["));
        return text.replace("export const TIP_BINDINGS = Object.freeze([", "export const TIP_BINDINGS = Object.freeze([null, ");
      },
    },
  });

  assert.ok(consoleMessages.some((m) => m.type === "error" && m.text.startsWith("i18n init failed:")), JSON.stringify(consoleMessages));
  assert.deepEqual(pageErrors, []);

  const requests = await page.evaluate(() =>
    window.__fake.log.filter((m) => m.payload && m.payload.eventType === "requestInitialUpdate").length);
  assert.equal(requests, 33);
  const r = await readouts(page);
  assert.equal(r.partial1, "100");
  assert.equal(r.ampDecay, "300 ms");
  assert.equal(await page.locator("#combo-bitDepth option").count(), 7);
  assert.equal(await page.locator("#keyboard .key").count(), 25);
  assert.equal(await page.locator(".subtitle").textContent(), "Additive · Wavetable-Scan Synthesizer · A Field Guide");
  assert.equal(await page.locator(".group-title").first().textContent(), "Morph · Wavetable");
  await page.close();
});

test("a drawbar press sets the level at the pointer's height and the drag is one gesture", async () => {
  const { page } = await openPage(browser);
  await clearLog(page);
  const { box } = await centre(page, "#drawbar-partial3");
  const x = box.x + box.width / 2;

  await page.mouse.move(x, box.y + box.height * 0.25);
  await page.mouse.down();
  assert.equal(await page.locator("#val-partial3").textContent(), "75");
  await page.mouse.move(x, box.y + 0.2, { steps: 2 });
  assert.equal(await page.locator("#val-partial3").textContent(), "100");
  await page.mouse.move(x, box.y + box.height + 40, { steps: 3 });
  await page.mouse.up();

  const values = assertOneGesture(await gesture(page, "partial3"));
  assert.ok(Math.abs(values[0] - 0.75) < 0.002, "the press itself sets the value: " + values[0]);
  assert.ok(values.includes(1) || values.some((v) => v > 0.998));
  assert.equal(values[values.length - 1], 0);
  assert.equal(await page.locator("#fill-partial3").evaluate((e) => e.style.height), "0%");
  assert.notEqual(await page.evaluate(() => document.activeElement.id), "drawbar-partial3", "a press gives no focus");

  // Moves after the release send nothing more.
  await clearLog(page);
  await page.mouse.move(x, box.y + 10);
  assert.deepEqual(await gesture(page, "partial3"), []);
  await page.close();
});

test("a knob drag is relative to the press: 220 pixels sweep the range", async () => {
  const { page } = await openPage(browser);
  await emit(page, "__juce__sliderscanPosition", { eventType: "valueChanged", value: 0.9 });
  await clearLog(page);
  const { x, y } = await centre(page, "#knob-scanPosition");

  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y - 50, { steps: 2 });
  assert.equal(await page.locator("#val-scanPosition").textContent(), "100%");
  await page.mouse.move(x, y - 25);
  assert.equal(await page.locator("#val-scanPosition").textContent(), "100%", "still 1 while 22 px or more above the press");
  await page.mouse.move(x, y - 11);
  assert.equal(await page.locator("#val-scanPosition").textContent(), "95%");
  await page.mouse.move(x, y + 198);
  await page.mouse.up();

  const values = assertOneGesture(await gesture(page, "scanPosition"));
  assert.ok(Math.abs(values[values.length - 1] - 0) < 1e-9);
  assert.ok(values.some((v) => Math.abs(v - 0.95) < 1e-9), JSON.stringify(values));
  assert.equal(await stemAngle(page, "scanPosition"), "translate(-50%, -100%) rotate(-135deg)");
  assert.notEqual(await page.evaluate(() => document.activeElement.id), "knob-scanPosition");
  await page.close();
});

// A finger drag as the browser's touch input gets it: the browser may take it for panning and cancel the pointer.
async function touchDrag(page, from, to, steps) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 1 });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [from] });
  for (let i = 1; i <= steps; ++i) {
    const at = { x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps };
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [at] });
  }
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await cdp.detach();
}

test("a finger drags a knob and a drawbar through their whole travel, each as one gesture", async () => {
  const { page } = await openPage(browser);
  await page.evaluate(() => {
    window.__cancels = 0;
    window.addEventListener("pointercancel", () => ++window.__cancels);
  });
  await clearLog(page);

  const knob = await centre(page, "#knob-scanPosition");
  await touchDrag(page, knob, { x: knob.x, y: knob.y - 110 }, 11);
  await gesturesEnded(page, "scanPosition");
  const knobValues = assertOneGesture(await gesture(page, "scanPosition"));
  assert.equal(knobValues.length, 11, "every move of the finger counts: " + JSON.stringify(knobValues));
  assert.ok(Math.abs(knobValues.at(-1) - 0.5) < 1e-9, "110 px is half the travel: " + knobValues.at(-1));
  assert.equal(await page.locator("#val-scanPosition").textContent(), "50%");

  const { box } = await centre(page, "#drawbar-partial9");
  const x = box.x + box.width / 2;
  await touchDrag(page, { x, y: box.y + box.height - 2 }, { x, y: box.y - 20 }, 10);
  await gesturesEnded(page, "partial9");
  const barValues = assertOneGesture(await gesture(page, "partial9"));
  assert.equal(barValues.at(-1), 1);
  assert.equal(await page.locator("#val-partial9").textContent(), "100");
  assert.equal(await page.evaluate(() => window.__cancels), 0, "the browser never took a drag for a pan");
  await page.close();
});

test("only the primary button presses a drawbar or a knob", async () => {
  const { page } = await openPage(browser);
  await clearLog(page);
  for (const selector of ["#drawbar-partial4", "#knob-ampSustain"]) {
    const { x, y } = await centre(page, selector);
    for (const button of ["right", "middle"]) {
      await page.mouse.move(x, y);
      await page.mouse.down({ button });
      await page.mouse.move(x, y - 40, { steps: 2 });
      await page.mouse.up({ button });
    }
  }
  assert.deepEqual(await gesture(page, "partial4"), []);
  assert.deepEqual(await gesture(page, "ampSustain"), []);
  assert.deepEqual([await page.locator("#val-partial4").textContent(), await page.locator("#val-ampSustain").textContent()], ["0", "80%"]);

  // The primary button still does.
  const { x, y } = await centre(page, "#knob-ampSustain");
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y - 22);
  await page.mouse.up();
  assertOneGesture(await gesture(page, "ampSustain"));
  assert.equal(await page.locator("#val-ampSustain").textContent(), "90%");
  await page.close();
});

test("wheel notches and arrow keys each send one complete gesture of a fine step", async () => {
  const { page } = await openPage(browser);
  // Envelope times step in normalised travel: n -> start + n^(1/skew) * (end - start), snapped to 0.0001.
  const envValue = (n) => Math.round((0.001 + Math.pow(n, 1 / 0.35) * 4.999 - 0.001) / 0.0001) * 0.0001 + 0.001;
  const n0 = Math.pow((0.005 - 0.001) / 4.999, 0.35);

  const cases = [
    { id: "partial2", how: "wheel", delta: -100, expect: 0.04 },
    { id: "partial1", how: "wheel", delta: -100, expect: 1 }, // already at the top: unchanged value, full gesture
    { id: "partial1", how: "key", key: "ArrowDown", expect: 0.96 },
    { id: "partial4", how: "key", key: "ArrowLeft", expect: 0 },
    { id: "scanLfoDepth", how: "wheel", delta: 100, expect: 0 },
    { id: "scanLfoDepth", how: "key", key: "ArrowRight", expect: 0.02 },
    { id: "ampAttack", how: "key", key: "ArrowUp", expect: envValue(n0 + 0.02) },
  ];

  for (const c of cases) {
    await clearLog(page);
    const selector = c.id.startsWith("partial") ? "#drawbar-" + c.id : "#knob-" + c.id;
    if (c.how === "wheel") {
      const { x, y } = await centre(page, selector);
      await page.mouse.move(x, y);
      await page.mouse.wheel(0, c.delta);
      await gesturesEnded(page, c.id);
    } else {
      await page.focus(selector);
      await page.keyboard.press(c.key);
    }
    const events = await gesture(page, c.id);
    assert.deepEqual(events.map((e) => e.eventType), ["sliderDragStarted", "valueChanged", "sliderDragEnded"], JSON.stringify(c));
    assert.ok(Math.abs(events[1].value - c.expect) < 1e-6, `${JSON.stringify(c)} sent ${events[1].value}`);
  }

  // A bigger time step near the top of the travel than near the bottom.
  await clearLog(page);
  await page.focus("#knob-ampRelease");
  await page.keyboard.press("ArrowUp");
  const low = (await gesture(page, "ampRelease"))[1].value - 0.1;
  assert.ok(low > 0 && low < 0.05, "step near the low end: " + low);

  // Other keys pass untouched, and the frame never scrolls under the wheel.
  await clearLog(page);
  await page.keyboard.press("Home");
  assert.deepEqual(await gesture(page, "ampRelease"), []);
  assert.equal(await page.evaluate(() => document.querySelector(".frame").scrollTop), 0);
  await page.close();
});

test("readouts follow the formats of their parameters", async () => {
  const { page } = await openPage(browser);
  const cases = [
    ["ampAttack", 0.005, "5 ms"], ["ampDecay", 0.9996, "1000 ms"], ["ampRelease", 1, "1.00 s"], ["modRelease", 5, "5.00 s"],
    ["modAttack", 0.0125, "13 ms"],
    ["scanEnvAmount", 0, "+0%"], ["scanEnvAmount", 0.25, "+25%"], ["scanEnvAmount", -0.004, "0%"], ["scanEnvAmount", -0.5, "-50%"],
    ["scanLfoRate", 0.5, "0.50 Hz"], ["scanLfoRate", 12.345, "12.35 Hz"], ["outputLevel", -60, "-60.0 dB"], ["outputLevel", -6.5, "-6.5 dB"],
    ["scanPosition", 0.125, "13%"], ["modSustain", 1, "100%"], ["velToDecay", 0.004, "0%"],
    ["partial5", 0.335, "34"], ["partial6", 0.0049, "0"],
  ];
  for (const [id, value, text] of cases) {
    await emit(page, "__juce__slider" + id, { eventType: "valueChanged", value });
    assert.equal(await page.locator("#val-" + id).textContent(), text, `${id} = ${value}`);
    if (!id.startsWith("partial")) {
      assert.equal(await page.locator("#knob-" + id).getAttribute("aria-valuetext"), text);
      assert.equal(await page.locator("#knob-" + id).getAttribute("aria-valuenow"), String(value));
    }
  }

  // The accessible range follows pushed properties, never page constants.
  await emit(page, "__juce__slideroutputLevel", { eventType: "propertiesChanged", start: -48, end: 6, skew: 1, interval: 0.1 });
  assert.equal(await page.locator("#knob-outputLevel").getAttribute("aria-valuemin"), "-48");
  assert.equal(await page.locator("#knob-outputLevel").getAttribute("aria-valuemax"), "6");
  await page.close();
});

test("menus keep their options and send a bare value change", async () => {
  const { page } = await openPage(browser);
  await page.evaluate(() => { document.querySelector("#combo-frameBSource option").dataset.mark = "kept"; });

  await emit(page, "__juce__comboBoxframeBSource", { eventType: "propertiesChanged", choices: ["Sine", "Saw", "Square", "Odd"] });
  assert.equal(await page.locator("#combo-frameBSource option").first().getAttribute("data-mark"), "kept");

  await emit(page, "__juce__comboBoxframeBSource", { eventType: "valueChanged", value: 1 });
  assert.equal(await page.locator("#combo-frameBSource").evaluate((s) => s.selectedIndex), 3);

  await clearLog(page);
  await page.selectOption("#combo-frameBSource", { label: "Square" });
  const sent = await relayLog(page, "frameBSource");
  assert.equal(sent.length, 1, JSON.stringify(sent));
  assert.equal(sent[0].eventType, "valueChanged");
  assert.ok(Math.abs(sent[0].value - 2 / 3) < 1e-9);

  // A different number of choices rebuilds the menu; none leaves it as it is.
  await emit(page, "__juce__comboBoxbitDepth", { eventType: "propertiesChanged", choices: [] });
  assert.equal(await page.locator("#combo-bitDepth option").count(), 7);
  await emit(page, "__juce__comboBoxframeBSource", { eventType: "propertiesChanged", choices: ["Sine", "Saw", "Square"] });
  assert.deepEqual(await page.locator("#combo-frameBSource option").allTextContents(), ["Sine", "Saw", "Square"]);
  assert.equal(await page.locator("#combo-frameBSource option").first().getAttribute("data-mark"), null);
  await page.close();
});
