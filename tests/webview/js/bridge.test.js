// The page-side bridge (js/juce/index.js and check_native_interop.js) against a fake native side.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { launchBrowser, openPage, pluginData } from "./browser.js";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

function close(actual, expected, message) {
  assert.ok(Math.abs(actual - expected) < 1e-9, `${message}: ${actual} is not ${expected}`);
}

describe("backend", () => {
  test("posts events as JSON and dispatches native events to listeners in order", async () => {
    const { page, takePosted, consoleMessages } = await openPage(browser.context, pluginData);

    const calls = await page.evaluate(() => {
      const backend = window.__JUCE__.backend;
      const calls = [];
      backend.addEventListener("tick", (p) => calls.push(["first", p]));
      backend.addEventListener("tick", () => {
        throw new Error("listener failure");
      });
      const token = backend.addEventListener("tick", (p) => calls.push(["removed", p]));
      backend.addEventListener("tick", (p) => calls.push(["last", p]));
      backend.addEventListener("other", (p) => calls.push(["other", p]));
      backend.removeEventListener(token);

      backend.dispatchNativeEvent("tick", '{"levels":[0.5,1]}');
      backend.dispatchNativeEvent("tick", "not json");
      backend.dispatchNativeEvent("nobody", "1");
      backend.dispatchNativeEvent("other", '"\\u00e7a \\u2028"');
      backend.emitEvent("fromPage", { a: [1, "x"] });
      backend.emitEvent("bare");
      return calls;
    });

    assert.deepEqual(calls, [
      ["first", { levels: [0.5, 1] }],
      ["last", { levels: [0.5, 1] }],
      ["other", "\u00e7a \u2028"],
    ]);
    assert.deepEqual(await takePosted(), [
      { eventId: "fromPage", payload: { a: [1, "x"] } },
      { eventId: "bare", payload: null },
    ]);
    assert.ok(consoleMessages.some((m) => m.type === "error" && m.text.includes("listener failure")));
    assert.ok(consoleMessages.some((m) => m.type === "error" && m.text.includes("unreadable")));
    await page.close();
  });

  test("outside the plug-in a placeholder lets the page start", async () => {
    const { page, consoleMessages } = await openPage(browser.context, null);

    const state = await page.evaluate(() => {
      const slider = window.Juce.getSliderState("decay");
      const combo = window.Juce.getComboBoxState("shape");
      slider.setNormalisedValue(0.5);
      combo.setChoiceIndex(1);
      const functions = ["addEventListener", "removeEventListener", "emitEvent", "dispatchNativeEvent"];
      return {
        backend: functions.every((f) => typeof window.__JUCE__.backend[f] === "function"),
        value: slider.getScaledValue(),
        choices: combo.properties.choices,
        native: typeof window.Juce.getNativeFunction("uiMidi"),
      };
    });

    assert.deepEqual(state, { backend: true, value: 0.5, choices: [], native: "function" });
    const warnings = consoleMessages.filter((m) => m.type === "warning");
    assert.equal(warnings.length, 1, JSON.stringify(consoleMessages));
    assert.match(warnings[0].text, /outside the plug-in/);
    await page.close();
  });
});

describe("slider state", () => {
  test("one state per name, initial request, defaults and pushed values", async () => {
    const { page, takePosted, nativeEmit, consoleMessages } = await openPage(browser.context, pluginData);

    const first = await page.evaluate(() => {
      const s = window.Juce.getSliderState("decay");
      window.calls = [];
      s.valueChangedEvent.addListener(() => window.calls.push(["value", s.getScaledValue()]));
      s.propertiesChangedEvent.addListener(() => window.calls.push(["properties", s.properties.end]));
      return {
        same: s === window.Juce.getSliderState("decay"),
        properties: s.properties,
        value: s.getScaledValue(),
        normalised: s.getNormalisedValue(),
      };
    });

    assert.equal(first.same, true);
    assert.deepEqual(first.properties, {
      start: 0,
      end: 1,
      skew: 1,
      name: "",
      label: "",
      numSteps: 100,
      interval: 0,
      parameterIndex: -1,
    });
    assert.equal(first.value, 0);
    assert.equal(first.normalised, 0);
    assert.deepEqual(await takePosted(), [
      { eventId: "__juce__sliderdecay", payload: { eventType: "requestInitialUpdate" } },
    ]);

    const properties = { start: 0.001, end: 5, skew: 0.35, name: "Decay", label: "s", numSteps: 49990, interval: 0.0001, parameterIndex: 3 };
    await nativeEmit("__juce__sliderdecay", { eventType: "propertiesChanged", ...properties });
    await nativeEmit("__juce__sliderdecay", { eventType: "valueChanged", value: 0.3 });
    await nativeEmit("__juce__sliderdecay", { eventType: "valueChanged", value: "not a number" });

    const after = await page.evaluate(() => {
      const s = window.Juce.getSliderState("decay");
      return { calls: window.calls, properties: s.properties, value: s.getScaledValue() };
    });

    assert.deepEqual(after.calls, [["properties", 5], ["value", 0.3]]);
    assert.deepEqual(after.properties, properties);
    assert.equal(after.value, 0.3);

    // Asking for a name the native side did not register warns.
    await page.evaluate(() => window.Juce.getSliderState("nonesuch"));
    assert.ok(consoleMessages.some((m) => m.type === "warning" && m.text.includes("nonesuch")));
    assert.ok(!consoleMessages.some((m) => m.type === "warning" && m.text.includes('"decay"')));
    await page.close();
  });

  test("normalised values follow skew, interval snapping from start and clamping", async () => {
    const { page, takePosted, nativeEmit } = await openPage(browser.context, pluginData);
    await page.evaluate(() => window.Juce.getSliderState("level"));
    await takePosted();

    const cases = [
      // range and skew, normalised value set -> value in parameter units
      { range: { start: 0, end: 100, skew: 0.5, interval: 0 }, n: 0.5, value: 25 },
      { range: { start: 0, end: 100, skew: 2, interval: 0 }, n: 0.25, value: 50 },
      { range: { start: -60, end: 0, skew: 1, interval: 0.1 }, n: 0.123, value: -52.6 },
      { range: { start: 0.001, end: 5, skew: 1, interval: 0.5 }, n: 0.5, value: 2.501 },
      { range: { start: 0, end: 1, skew: 1, interval: 0.3 }, n: 1, value: 0.9 },
      { range: { start: 0, end: 1, skew: 1, interval: 0.4 }, n: 1, value: 1 },
      { range: { start: 0, end: 10, skew: 1, interval: 0 }, n: 1.5, value: 10 },
      { range: { start: 0, end: 10, skew: 1, interval: 0 }, n: -0.5, value: 0 },
    ];

    for (const c of cases) {
      await nativeEmit("__juce__sliderlevel", { eventType: "propertiesChanged", ...c.range });
      const result = await page.evaluate((n) => {
        const s = window.Juce.getSliderState("level");
        let listenerCalls = 0;
        const id = s.valueChangedEvent.addListener(() => listenerCalls++);
        s.setNormalisedValue(n);
        s.valueChangedEvent.removeListener(id);
        return { value: s.getScaledValue(), listenerCalls };
      }, c.n);

      const label = JSON.stringify(c);
      close(result.value, c.value, label);
      assert.equal(result.listenerCalls, 0, label);

      const posted = await takePosted();
      assert.equal(posted.length, 1, label);
      assert.equal(posted[0].eventId, "__juce__sliderlevel");
      assert.equal(posted[0].payload.eventType, "valueChanged");
      close(posted[0].payload.value, c.value, label);
    }

    // Reading back: the host's normalised value of a pushed value.
    const readBack = [
      { range: { start: 0, end: 100, skew: 0.5 }, value: 25, n: 0.5 },
      { range: { start: 0, end: 100, skew: 2 }, value: 50, n: 0.25 },
      { range: { start: 0.001, end: 5, skew: 0.35 }, value: 0.001, n: 0 },
      { range: { start: 0.001, end: 5, skew: 0.35 }, value: 5, n: 1 },
      { range: { start: 0.001, end: 5, skew: 0.35 }, value: 1.25075, n: Math.pow(0.25, 0.35) },
    ];

    for (const c of readBack) {
      await nativeEmit("__juce__sliderlevel", { eventType: "propertiesChanged", interval: 0, ...c.range });
      await nativeEmit("__juce__sliderlevel", { eventType: "valueChanged", value: c.value });
      const n = await page.evaluate(() => window.Juce.getSliderState("level").getNormalisedValue());
      close(n, c.n, JSON.stringify(c));
    }

    await page.close();
  });

  test("drag start and end are sent as gesture events", async () => {
    const { page, takePosted } = await openPage(browser.context, pluginData);
    await page.evaluate(() => {
      const s = window.Juce.getSliderState("decay");
      s.sliderDragStarted();
      s.setNormalisedValue(0.25);
      s.sliderDragEnded();
    });

    assert.deepEqual(
      (await takePosted()).map((m) => m.payload),
      [{ eventType: "requestInitialUpdate" }, { eventType: "sliderDragStarted" }, { eventType: "valueChanged", value: 0.25 }, { eventType: "sliderDragEnded" }]
    );
    await page.close();
  });
});

describe("combo-box state", () => {
  test("choices, choice index and value in 0 to 1", async () => {
    const { page, takePosted, nativeEmit } = await openPage(browser.context, pluginData);

    const initial = await page.evaluate(() => {
      const c = window.Juce.getComboBoxState("shape");
      window.comboCalls = [];
      c.valueChangedEvent.addListener(() => window.comboCalls.push("value"));
      c.propertiesChangedEvent.addListener(() => window.comboCalls.push("properties"));
      return { same: c === window.Juce.getComboBoxState("shape"), choices: c.properties.choices };
    });
    assert.deepEqual(initial, { same: true, choices: [] });
    assert.deepEqual(await takePosted(), [
      { eventId: "__juce__comboBoxshape", payload: { eventType: "requestInitialUpdate" } },
    ]);

    await nativeEmit("__juce__comboBoxshape", { eventType: "propertiesChanged", name: "Shape", parameterIndex: 16, choices: ["Sine", "Saw", "Square", "Odd"] });
    await nativeEmit("__juce__comboBoxshape", { eventType: "valueChanged", value: 1 / 3 });

    const pushed = await page.evaluate(() => {
      const c = window.Juce.getComboBoxState("shape");
      return { calls: window.comboCalls, choices: c.properties.choices, index: c.getChoiceIndex() };
    });
    assert.deepEqual(pushed, { calls: ["properties", "value"], choices: ["Sine", "Saw", "Square", "Odd"], index: 1 });

    for (const [value, index] of [[0, 0], [0.49, 1], [0.51, 2], [1, 3]]) {
      await nativeEmit("__juce__comboBoxshape", { eventType: "valueChanged", value });
      assert.equal(await page.evaluate(() => window.Juce.getComboBoxState("shape").getChoiceIndex()), index, `value ${value}`);
    }

    await page.evaluate(() => window.Juce.getComboBoxState("shape").setChoiceIndex(2));
    const posted = await takePosted();
    assert.equal(posted.length, 1);
    close(posted[0].payload.value, 2 / 3, "index 2 of 4");
    assert.equal(await page.evaluate(() => window.Juce.getComboBoxState("shape").getChoiceIndex()), 2);

    // With a single choice the value is 0.
    await nativeEmit("__juce__comboBoxshape", { eventType: "propertiesChanged", choices: ["Only"] });
    await page.evaluate(() => window.Juce.getComboBoxState("shape").setChoiceIndex(0));
    assert.deepEqual((await takePosted())[0].payload, { eventType: "valueChanged", value: 0 });
    await page.close();
  });
});

describe("native functions", () => {
  test("each call sends name, arguments and a fresh result id and resolves with its own answer", async () => {
    const { page, takePosted, nativeEmit, consoleMessages } = await openPage(browser.context, pluginData);

    await page.evaluate(() => {
      const uiMidi = window.Juce.getNativeFunction("uiMidi");
      window.same = uiMidi === window.Juce.getNativeFunction("uiMidi");
      window.results = [];
      uiMidi(60, true, 0.8).then((r) => window.results.push(["a", r]));
      window.Juce.getNativeFunction("getUiLanguage")().then((r) => window.results.push(["b", r]));
    });

    const posted = await takePosted();
    assert.equal(posted.length, 2);
    assert.equal(posted[0].eventId, "__juce__invoke");
    assert.deepEqual(posted[0].payload.name, "uiMidi");
    assert.deepEqual(posted[0].payload.params, [60, true, 0.8]);
    assert.deepEqual(posted[1].payload.params, []);
    assert.notEqual(posted[0].payload.resultId, posted[1].payload.resultId);

    // Answers may come in any order; a repeated or unknown answer changes nothing.
    await nativeEmit("__juce__complete", { promiseId: posted[1].payload.resultId, result: "fr" });
    await nativeEmit("__juce__complete", { promiseId: posted[0].payload.resultId });
    await nativeEmit("__juce__complete", { promiseId: posted[1].payload.resultId, result: "en" });
    await nativeEmit("__juce__complete", { promiseId: 999, result: "stray" });

    const results = await page.evaluate(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
      return { same: window.same, results: window.results };
    });
    assert.deepEqual(results, { same: true, results: [["b", "fr"], ["a", undefined]] });

    await page.evaluate(() => window.Juce.getNativeFunction("notRegistered"));
    assert.ok(consoleMessages.some((m) => m.type === "warning" && m.text.includes("notRegistered")));
    await page.close();
  });
});
