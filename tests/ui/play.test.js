// Lessons and the playable keyboard.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, centre, nativeCalls, clearLog, answered } from "./harness.js";

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const caption = (page) => page.evaluate(() => {
  const el = document.getElementById("tourCaption");
  return [el.getAttribute("data-i18n"), el.textContent];
});
const activeLessons = (page) => page.$$eval(".tour-btn.active", (els) => els.map((e) => e.getAttribute("data-preset")));
const midi = (page) => nativeCalls(page, "uiMidi");
const activeKeys = (page) => page.$$eval(".key.active", (els) => els.map((e) => Number(e.dataset.note)));

test("a lesson applies its preset, then writes its caption and highlight", async () => {
  const { page } = await openPage(browser);
  assert.deepEqual(await caption(page), ["label.captionDefault", "Hover any control for an explanation · pick a lesson to hear a concept."]);
  assert.deepEqual(await activeLessons(page), []);

  await page.click('.tour-btn[data-preset="Sawtooth"]');
  await answered(page);
  assert.deepEqual(await nativeCalls(page, "applyFactoryPreset"), [["Sawtooth"]]);
  assert.deepEqual(await caption(page), ["label.captionSaw",
    "Sawtooth — every harmonic at 1/k. All overtones falling by 1/k → a bright, buzzy ramp."]);
  assert.deepEqual(await activeLessons(page), ["Sawtooth"]);

  await page.click('.tour-btn[data-preset="Sawtooth"]');
  await page.click('.tour-btn[data-preset="Lo-Fi Bells"]');
  await answered(page);
  assert.deepEqual(await nativeCalls(page, "applyFactoryPreset"), [["Sawtooth"], ["Sawtooth"], ["Lo-Fi Bells"]]);
  assert.deepEqual(await activeLessons(page), ["Lo-Fi Bells"]);
  await page.evaluate(() => window.__setLanguage("zh-Hans"));
  assert.deepEqual(await caption(page), ["label.captionLofi",
    "低保真钟声 — 疏散的钟声频谱 + 频谱衰减的倾斜 + 8 位量化带来的数字颗粒感。"]);

  // A name without a writer writes the default caption; without a caption the highlight still moves.
  await page.evaluate(() => document.querySelector('.tour-btn[data-preset="Organ"]').setAttribute("data-preset", "Organ "));
  await page.click('.tour-btn[data-preset="Organ "]');
  await answered(page);
  assert.deepEqual((await nativeCalls(page, "applyFactoryPreset")).pop(), ["Organ "]);
  assert.equal((await caption(page))[0], "label.captionDefault");
  assert.deepEqual(await activeLessons(page), ["Organ "]);
  await page.evaluate(() => document.getElementById("tourCaption").remove());
  await page.click('.tour-btn[data-preset="Square"]');
  await answered(page);
  assert.deepEqual(await activeLessons(page), ["Square"]);
  await page.close();
});

test("a preset call that never settles leaves caption and highlight alone", async () => {
  const { page } = await openPage(browser, { neverSettle: ["applyFactoryPreset"] });
  await page.click('.tour-btn[data-preset="Organ"]');
  await answered(page);
  assert.deepEqual(await nativeCalls(page, "applyFactoryPreset"), [["Organ"]]);
  assert.equal((await caption(page))[0], "label.captionDefault");
  assert.deepEqual(await activeLessons(page), []);
  await page.close();
});

test("the keyboard holds 25 keys from C to C with the computer letters, black keys centred on their boundaries", async () => {
  const { page } = await openPage(browser);
  const keys = await page.$$eval("#keyboard > *", (els) => els.map((e) => ({
    note: Number(e.dataset.note), cls: e.className, label: e.querySelector(".key-label")?.textContent ?? null,
    left: e.offsetLeft, width: e.offsetWidth, margin: getComputedStyle(e).marginRight,
  })));
  assert.equal(keys.length, 25);
  const whites = keys.filter((k) => k.cls === "key key-white");
  const blacks = keys.filter((k) => k.cls === "key key-black");
  assert.deepEqual(whites.map((k) => k.note), [48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72]);
  assert.deepEqual(blacks.map((k) => k.note), [49, 51, 54, 56, 58, 61, 63, 66, 68, 70]);
  assert.deepEqual(keys.slice(15).map((k) => k.cls), new Array(10).fill("key key-black"), "black keys after all white keys");

  const labels = Object.fromEntries(keys.filter((k) => k.label).map((k) => [k.note, k.label]));
  assert.deepEqual(labels, { 60: "A", 61: "W", 62: "S", 63: "E", 64: "D", 65: "F", 66: "T", 67: "G", 68: "Y", 69: "H", 70: "U", 71: "J", 72: "K" });

  for (const black of blacks) {
    const below = keys.find((k) => k.note === black.note - 1);
    assert.ok(Math.abs(black.left + black.width / 2 - (below.left + below.width)) <= 1, `black key ${black.note}`);
  }
  assert.deepEqual(whites.map((k) => k.margin), [...new Array(14).fill("-1px"), "0px"]);
  await page.close();
});

test("a click plays a note at velocity 0.8 and a slide plays each key entered", async () => {
  const { page } = await openPage(browser);
  await clearLog(page);
  const c4 = await centre(page, '.key[data-note="60"]');
  await page.mouse.move(c4.x, c4.box.y + c4.box.height - 10);
  await page.mouse.down();
  assert.deepEqual(await activeKeys(page), [60]);
  await page.mouse.up();
  assert.deepEqual(await midi(page), [[60, true, 0.8], [60, false, 0]]);
  assert.deepEqual(await activeKeys(page), []);

  await clearLog(page);
  const c3 = await centre(page, '.key[data-note="48"]');
  const e3 = await centre(page, '.key[data-note="52"]');
  const low = c3.box.y + c3.box.height - 8;
  await page.mouse.move(c3.x, low);
  await page.mouse.down();
  await page.mouse.move(e3.x, low, { steps: 8 });
  await page.mouse.move(e3.x, c3.box.y - 60, { steps: 3 }); // off the keyboard: the last note goes on
  assert.deepEqual(await activeKeys(page), [52]);
  await page.mouse.move(5, 5);
  await page.mouse.up();
  assert.deepEqual(await midi(page), [[48, true, 0.8], [48, false, 0], [50, true, 0.8], [50, false, 0], [52, true, 0.8], [52, false, 0]]);

  // The keyboard's own border is no key.
  await clearLog(page);
  const board = await page.locator("#keyboard").boundingBox();
  const border = { x: board.x, y: board.y + board.height / 2 };
  assert.equal(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).id, border), "keyboard");
  await page.mouse.click(border.x, border.y);
  assert.deepEqual(await midi(page), []);
  await page.close();
});

test("only the primary button plays a key: another button's release may never come", async () => {
  const { page } = await openPage(browser);
  await clearLog(page);
  const c4 = await centre(page, '.key[data-note="60"]');
  const d4 = await centre(page, '.key[data-note="62"]');
  await page.mouse.move(c4.x, c4.box.y + c4.box.height - 10);
  await page.mouse.down({ button: "right" }); // a context menu would take the release
  assert.deepEqual(await activeKeys(page), []);
  await page.mouse.up({ button: "right" });
  await page.mouse.move(d4.x, d4.box.y + d4.box.height - 10, { steps: 3 });
  await page.mouse.down({ button: "middle" });
  assert.deepEqual(await activeKeys(page), []);
  await page.mouse.up({ button: "middle" });
  assert.deepEqual(await midi(page), []);

  await page.mouse.down();
  await page.mouse.up();
  assert.deepEqual(await midi(page), [[62, true, 0.8], [62, false, 0]]);
  await page.close();
});

test("computer keys play with Shift, not with Ctrl, Alt or Meta, once per press whatever the repeat", async () => {
  const { page } = await openPage(browser);
  await page.evaluate(() => {
    window.__prevented = [];
    window.addEventListener("keydown", (e) => window.__prevented.push(e.key + ":" + e.defaultPrevented));
  });
  await clearLog(page);

  await page.keyboard.down("a");
  await page.keyboard.down("a"); // auto-repeat
  await page.keyboard.down("a");
  await page.keyboard.up("a");
  await page.keyboard.press("Shift+A");
  for (const chord of ["Control+a", "Alt+s", "Meta+d"]) await page.keyboard.press(chord);
  await page.keyboard.press("q");
  await page.keyboard.press("k");
  await answered(page);

  assert.deepEqual(await midi(page), [[60, true, 0.8], [60, false, 0], [60, true, 0.8], [60, false, 0], [72, true, 0.8], [72, false, 0]]);
  const prevented = await page.evaluate(() => window.__prevented);
  // The first "a" is taken; its repeats, the chords and the unmapped "q" keep their default actions.
  assert.deepEqual(prevented.filter((p) => /^[asdqk]:/.test(p)),
    ["a:true", "a:false", "a:false", "a:false", "s:false", "d:false", "q:false", "k:true"]);
  assert.ok(prevented.includes("A:true"), JSON.stringify(prevented));
  await page.close();
});

test("pointer and computer keys share held notes, and losing focus releases everything", async () => {
  const { page } = await openPage(browser);
  await clearLog(page);
  const c4 = await centre(page, '.key[data-note="60"]');

  await page.keyboard.down("a");
  await page.mouse.move(c4.x, c4.box.y + c4.box.height - 10);
  await page.mouse.down();
  await page.mouse.up();
  await page.keyboard.up("a");
  assert.deepEqual(await midi(page), [[60, true, 0.8], [60, false, 0]], "one note-on; the first release ends it");

  await clearLog(page);
  await page.keyboard.down("d");
  await page.keyboard.down("s");
  const g3 = await centre(page, '.key[data-note="55"]');
  await page.mouse.move(g3.x, g3.box.y + g3.box.height - 10);
  await page.mouse.down();
  await page.evaluate(() => window.dispatchEvent(new Event("blur")));
  assert.deepEqual(await activeKeys(page), []);
  await page.keyboard.up("d");
  await page.keyboard.up("s");
  await page.mouse.up();
  assert.deepEqual(await midi(page), [
    [64, true, 0.8], [62, true, 0.8], [55, true, 0.8],
    [64, false, 0], [62, false, 0], [55, false, 0],
  ], "released in the order pressed, and later releases send nothing");

  // A document that becomes hidden releases too.
  await clearLog(page);
  await page.keyboard.down("j");
  await page.evaluate(() => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await page.keyboard.up("j");
  assert.deepEqual(await midi(page), [[71, true, 0.8], [71, false, 0]]);
  await page.close();
});
