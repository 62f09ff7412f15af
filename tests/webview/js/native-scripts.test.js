// The scripts the browser component gives its backend (initialisation at document start, event
// dispatch) run against the page-side bridge, with WebKit's message handler faked.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, test } from "node:test";

import { launchBrowser, origin, pluginData } from "./browser.js";

// ctest names the tool; run by hand, point KESTRUNE_BRIDGE_SCRIPTS at build/tests/webview/kestrune_bridge_scripts.
const tool = process.env.KESTRUNE_BRIDGE_SCRIPTS;
const skip = tool ? false : "KESTRUNE_BRIDGE_SCRIPTS is not set";

function nativeScript(...args) {
  return execFileSync(tool, args, { encoding: "utf8" });
}

let browser;

before(async () => {
  if (!skip) browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

async function openPluginPage() {
  const page = await browser.context.newPage();
  const consoleMessages = [];
  page.on("console", (message) => consoleMessages.push({ type: message.type(), text: message.text() }));

  await page.addInitScript(() => {
    window.__posted = [];
    window.webkit = { messageHandlers: { __juce__: { postMessage: (text) => window.__posted.push(text) } } };
  });
  await page.addInitScript({ content: nativeScript("init", JSON.stringify(pluginData)) });
  await page.goto(origin + "/");
  return { page, consoleMessages };
}

test("the initialisation script connects the bridge to the message handler", { skip }, async () => {
  const { page, consoleMessages } = await openPluginPage();

  // An event sent before the bridge has loaded is dropped without an error.
  await page.evaluate(nativeScript("dispatch", "early", "1"));

  const result = await page.evaluate(async () => {
    const Juce = await import("/js/juce/index.js");
    Juce.getSliderState("decay");
    Juce.getNativeFunction("uiMidi")(60, false);
    return { data: window.__JUCE__.initialisationData, posted: window.__posted.splice(0) };
  });

  assert.deepEqual(result.data, pluginData);
  assert.ok(result.posted.every((text) => typeof text === "string"));
  assert.deepEqual(result.posted.map((text) => JSON.parse(text)), [
    { eventId: "__juce__sliderdecay", payload: { eventType: "requestInitialUpdate" } },
    { eventId: "__juce__invoke", payload: { name: "uiMidi", params: [60, false], resultId: 1 } },
  ]);
  // Registered names raise no warning; nothing failed.
  assert.deepEqual(consoleMessages.filter((m) => m.type === "warning" || m.type === "error"), []);
  await page.close();
});

test("dispatched events arrive intact, whatever their text", { skip }, async () => {
  const { page } = await openPluginPage();
  await page.evaluate(async () => {
    const Juce = await import("/js/juce/index.js");
    window.received = [];
    Juce.getSliderState("decay");
    window.answer = Juce.getNativeFunction("getUiLanguage")();
    window.__JUCE__.backend.addEventListener('we"ird</script>\u2028', (p) => window.received.push(p));
  });

  const awkward = { text: "\"quoted\" \\ </script> \u2028 \u00e7 \u7b80 \ud83c\udfb9 \u0007", levels: [0.5, -1] };
  await page.evaluate(nativeScript("dispatch", 'we"ird</script>\u2028', JSON.stringify(awkward)));
  await page.evaluate(nativeScript("dispatch", "__juce__sliderdecay", '{"eventType":"valueChanged","value":0.25}'));
  await page.evaluate(nativeScript("dispatch", "__juce__complete", '{"promiseId":1,"result":"zh-Hans"}'));

  const state = await page.evaluate(async () => ({
    received: window.received,
    value: (await import("/js/juce/index.js")).getSliderState("decay").getScaledValue(),
    answer: await window.answer,
  }));

  assert.deepEqual(state, { received: [awkward], value: 0.25, answer: "zh-Hans" });
  await page.close();
});
