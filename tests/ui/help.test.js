// Hover help, its switch and the settings panel.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, centre, nativeCalls, answered } from "./harness.js";

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const tipState = (page) => page.evaluate(() => {
  const tip = document.getElementById("tooltip");
  const r = tip.getBoundingClientRect();
  const title = tip.querySelector(".tip-title");
  return {
    shown: tip.classList.contains("show"), hidden: tip.getAttribute("aria-hidden"), visibility: getComputedStyle(tip).visibility,
    title: title ? title.textContent : null, text: tip.textContent,
    left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
    innerWidth: window.innerWidth, innerHeight: window.innerHeight,
  };
});

// Counts how often the tip is hidden from now on.
const watchHides = (page) => page.evaluate(() => {
  window.__hides = 0;
  new MutationObserver((records) => {
    for (const r of records) if (r.oldValue && r.oldValue.includes("show") && !r.target.classList.contains("show")) ++window.__hides;
  }).observe(document.getElementById("tooltip"), { attributes: true, attributeFilter: ["class"], attributeOldValue: true });
});

test("a tip opens beside the pointer, flips near the right and bottom edges and keeps 8 px from the top and left", async () => {
  const cases = [
    { viewport: { width: 860, height: 930 }, anchor: '[data-param="scanPosition"]', expect: "right-below" },
    { viewport: { width: 860, height: 930 }, anchor: "#drawbar-partial16", expect: "left-below" },
    { viewport: { width: 860, height: 300 }, anchor: '.tour-btn[data-preset="Organ"]', expect: "right-above" },
    { viewport: { width: 300, height: 930 }, anchor: "#drawbar-partial8", expect: "left-clamped" },
    { viewport: { width: 860, height: 100 }, anchor: "#drawbar-partial1", expect: "top-clamped" },
  ];
  for (const c of cases) {
    const { page } = await openPage(browser, { viewport: c.viewport });
    const before = await tipState(page);
    assert.deepEqual([before.shown, before.hidden, before.visibility], [false, "true", "hidden"]);
    const { x, y } = await centre(page, c.anchor);
    await page.mouse.move(x, y);
    const t = await tipState(page);
    assert.equal(t.shown, true, c.anchor);
    assert.equal(t.hidden, "false");
    assert.equal(t.visibility, "visible");
    assert.ok(t.width <= 280.5, "at most 280 px wide at any page scale: " + t.width);
    const at = (a, b) => Math.abs(a - b) < 0.6;
    if (c.expect === "right-below") assert.ok(at(t.left, x + 14) && at(t.top, y + 16), JSON.stringify([x, y, t]));
    if (c.expect === "left-below") assert.ok(at(t.right, x - 14) && at(t.top, y + 16), JSON.stringify([x, y, t]));
    if (c.expect === "right-above") assert.ok(at(t.left, x + 14) && at(t.bottom, y - 12), JSON.stringify([x, y, t]));
    if (c.expect === "left-clamped") assert.ok(at(t.left, 8) && x - t.width - 14 < 8, JSON.stringify([x, y, t]));
    if (c.expect === "top-clamped") assert.ok(at(t.top, 8) && y - t.height - 12 < 8, JSON.stringify([x, y, t]));

    // The tip follows the pointer within its anchor.
    if (c.expect === "right-below") {
      await page.mouse.move(x + 3, y + 2);
      const moved = await tipState(page);
      assert.ok(at(moved.left, x + 17) && at(moved.top, y + 18));
      assert.equal(moved.title, "Scan");
      assert.ok(moved.text.startsWith("Scan" + "Where the sound sits"));
    }
    await page.close();
  }
});

test("a click hides the tip and opens none; leaving and coming back does; Tab opens by focus", async () => {
  const { page } = await openPage(browser);
  const organ = await centre(page, '.tour-btn[data-preset="Organ"]');
  await page.mouse.move(organ.x, organ.y);
  assert.equal((await tipState(page)).title, "Organ");

  await page.mouse.down();
  assert.equal((await tipState(page)).shown, false, "the press hides the tip");
  await page.mouse.up();
  await answered(page);
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute("data-preset")), "Organ");
  assert.deepEqual(await nativeCalls(page, "applyFactoryPreset"), [["Organ"]]);
  await page.mouse.move(organ.x + 4, organ.y + 1);
  assert.equal((await tipState(page)).shown, false, "neither the click's focus nor hovering on reopens it");

  await page.mouse.move(organ.x, organ.box.y + 60); // off every anchor
  await page.mouse.move(organ.x, organ.y);
  assert.equal((await tipState(page)).title, "Organ", "back on the button after leaving it");

  await page.keyboard.press("Tab");
  const next = await centre(page, '.tour-btn[data-preset="Morph Pad"]');
  const t = await tipState(page);
  assert.equal(t.title, "Morph Pad");
  assert.ok(Math.abs(t.left - (next.x + 14)) < 0.6 && Math.abs(t.top - (next.box.y + next.box.height + 16)) < 0.6,
    "below the bottom centre of the focused control: " + JSON.stringify([next, t]));

  await page.keyboard.press("Escape");
  assert.equal((await tipState(page)).shown, false);
  await page.close();
});

test("the nearest anchor wins and moving within one anchor keeps its tip", async () => {
  const { page } = await openPage(browser);
  await watchHides(page);
  const track = await centre(page, "#drawbar-partial5");
  await page.mouse.move(track.x, track.y);
  assert.equal((await tipState(page)).title, "Partial 5 · odd harmonic");

  const readout = await centre(page, "#val-partial5");
  await page.mouse.move(readout.x, readout.y, { steps: 4 });
  assert.equal((await tipState(page)).title, "Partial 5 · odd harmonic");
  assert.equal(await page.evaluate(() => window.__hides), 0, "no flicker between the parts of one drawbar");

  const head = await centre(page, ".drawbar-head");
  await page.mouse.move(head.box.x + head.box.width - 5, head.y);
  const t = await tipState(page);
  assert.equal(t.title, "Harmonic Drawbars");
  assert.ok(t.text.includes("together they ARE the additive spectrum"));

  // Leaving the page hides it.
  await page.mouse.move(-5, -5);
  await page.mouse.move(5, 925);
  assert.equal((await tipState(page)).shown, false);
  await page.close();
});

test("the hover-help switch hides tips, is kept in local storage and reads anything but \"false\" as on", async () => {
  const { page } = await openPage(browser);
  await page.keyboard.press("Tab"); // the gear
  await page.keyboard.press("Enter"); // opens the panel
  await page.keyboard.press("Tab"); // the language menu
  await page.keyboard.press("Tab"); // the switch
  assert.equal(await page.evaluate(() => document.activeElement.id), "help-toggle");
  assert.equal((await tipState(page)).title, "Hover help", "focus by keyboard opens the switch's own tip");

  await page.keyboard.press("Enter");
  assert.equal((await tipState(page)).shown, false, "turning help off hides the open tip");
  assert.equal(await page.getAttribute("#help-toggle", "aria-pressed"), "false");
  assert.equal(await page.textContent("#help-toggle"), "Off");
  assert.equal(await page.evaluate(() => localStorage.getItem("kestr.tipsEnabled")), "false");
  assert.equal(await page.getAttribute("#settings-popover", "hidden"), null, "the panel stays open");

  const knob = await centre(page, "#knob-scanLfoRate");
  await page.mouse.move(knob.x, knob.y);
  assert.equal((await tipState(page)).shown, false);
  await page.focus("#knob-scanLfoDepth");
  assert.equal((await tipState(page)).shown, false);

  // Reopening the editor keeps it off.
  const again = await openPage(browser, { keepStorage: true });
  assert.equal(await again.page.getAttribute("#help-toggle", "aria-pressed"), "false");
  await again.page.mouse.move(knob.x, knob.y);
  assert.equal((await tipState(again.page)).shown, false);
  await again.page.click("#gear-btn");
  await again.page.click("#help-toggle");
  assert.equal(await again.page.evaluate(() => localStorage.getItem("kestr.tipsEnabled")), "true");
  assert.equal(await again.page.textContent("#help-toggle"), "On");
  await again.page.mouse.move(knob.x, knob.y);
  assert.equal((await tipState(again.page)).title, "Scan LFO Rate", "on again at the next hover");
  await again.page.close();

  for (const stored of ["0", "FALSE", "", "off", "false"]) {
    await page.evaluate((v) => localStorage.setItem("kestr.tipsEnabled", v), stored);
    const reopened = await openPage(browser, { keepStorage: true });
    assert.equal(await reopened.page.getAttribute("#help-toggle", "aria-pressed"), stored === "false" ? "false" : "true", JSON.stringify(stored));
    await reopened.page.close();
  }
  await page.close();
});

test("switching the language leaves an open tip as it is; the next one is in the new language", async () => {
  const { page } = await openPage(browser);
  await page.keyboard.press("Tab"); // the gear first
  await page.keyboard.press("Tab"); // then the first drawbar
  assert.equal((await tipState(page)).title, "Partial 1 · Fundamental");
  await page.evaluate(() => window.__setLanguage("fr"));
  assert.equal((await tipState(page)).title, "Partial 1 · Fundamental");
  await page.keyboard.press("Tab");
  assert.equal((await tipState(page)).title, "Partiel 2 · harmonique pair");
  await page.close();
});

test("the settings panel opens on the gear, closes on a press outside and on Escape", async () => {
  const { page } = await openPage(browser);
  const panel = () => page.evaluate(() => [document.getElementById("settings-popover").hidden,
    document.getElementById("gear-btn").getAttribute("aria-expanded"),
    getComputedStyle(document.getElementById("settings-popover")).display]);
  assert.deepEqual(await panel(), [true, "false", "none"]);

  await page.evaluate(() => { window.__documentClicks = 0; document.addEventListener("click", () => ++window.__documentClicks); });
  await page.click("#gear-btn");
  assert.deepEqual(await panel(), [false, "true", "flex"]);
  assert.equal(await page.evaluate(() => window.__documentClicks), 0, "the gear's click goes no further");
  await page.click("#gear-btn");
  assert.deepEqual(await panel(), [true, "false", "none"]);

  // Presses inside the panel keep it; a press on a knob closes it before the drag moves the knob.
  await page.click("#gear-btn");
  await page.click(".settings-label >> nth=0");
  await page.selectOption("#lang-select", "fr");
  assert.equal((await panel())[0], false);
  const knob = await centre(page, "#knob-ampSustain");
  await page.mouse.move(knob.x, knob.y);
  await page.mouse.down();
  assert.equal((await panel())[0], true, "closed at the press");
  await page.mouse.move(knob.x, knob.y - 22);
  await page.mouse.up();
  assert.equal(await page.textContent("#val-ampSustain"), "90%");

  // Escape after opening with the mouse: closed, focus on the gear, no tip.
  await page.click("#gear-btn");
  await page.keyboard.press("Escape");
  assert.deepEqual(await panel(), [true, "false", "none"]);
  assert.equal(await page.evaluate(() => document.activeElement.id), "gear-btn");
  assert.equal((await tipState(page)).shown, false);

  // Escape after opening by keyboard: the same.
  await page.mouse.move(5, 925);
  await page.keyboard.press("Enter");
  assert.equal((await panel())[0], false);
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "lang-select");
  await page.keyboard.press("Escape");
  assert.deepEqual(await panel(), [true, "false", "none"]);
  assert.equal(await page.evaluate(() => document.activeElement.id), "gear-btn");
  assert.equal((await tipState(page)).shown, false);
  await page.close();
});

test("a page without the gear, panel or switch reports them and keeps everything else", async () => {
  const { page, consoleMessages } = await openPage(browser, {
    override: {
      "/index.html": (html) => html.replace('id="gear-btn"', 'id="no-gear"').replace('id="help-toggle"', 'id="no-toggle"'),
      "/": (html) => html.replace('id="gear-btn"', 'id="no-gear"').replace('id="help-toggle"', 'id="no-toggle"'),
    },
  });
  assert.ok(consoleMessages.some((m) => m.type === "warning" && m.text === "Settings popover missing — language selector unavailable"));
  assert.ok(consoleMessages.some((m) => m.type === "error" && m.text === "Missing help-toggle element"));
  assert.ok(consoleMessages.some((m) => m.type === "warning" && m.text === "i18n: tip target not found: #gear-btn"));
  assert.equal(await page.textContent("#val-ampDecay"), "300 ms");
  const knob = await centre(page, "#knob-scanLfoRate");
  await page.mouse.move(knob.x, knob.y);
  assert.equal((await tipState(page)).title, "Scan LFO Rate", "hover help stays on");
  await page.close();
});
