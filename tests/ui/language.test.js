// The interface language on the page: the stored language, the menu, the hooks,
// what follows a language and what never changes. Saves a screenshot per language.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { launchBrowser, openPage, nativeCalls, settle, screenshotDir, KNOB_IDS } from "./harness.js";

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const text = (page, selector) => page.locator(selector).first().textContent();
const attr = (page, selector, name) => page.locator(selector).first().getAttribute(name);

test("the page asks for the stored language once, applies it, and the menu stores a new choice", async () => {
  const { page } = await openPage(browser, { language: "fr" });
  await page.waitForFunction(() => document.documentElement.lang === "fr");
  assert.deepEqual(await nativeCalls(page, "getUiLanguage"), [[]]);
  assert.equal(await page.locator("#lang-select").inputValue(), "fr");
  assert.equal(await text(page, ".subtitle"), "Additif · Synthétiseur à balayage de table d’ondes · Guide de terrain");
  assert.deepEqual(await nativeCalls(page, "setUiLanguage"), [], "applying the stored language stores nothing");

  await page.click("#gear-btn");
  await page.selectOption("#lang-select", "zh-Hans");
  await settle(page);
  assert.deepEqual(await nativeCalls(page, "setUiLanguage"), [["zh-Hans"]]);
  assert.equal(await page.evaluate(() => window.__fake.store.language), "zh-Hans");
  assert.equal(await page.evaluate(() => document.documentElement.lang), "zh-Hans");
  assert.equal(await page.locator("#lang-select option:checked").textContent(), "简体中文");
  assert.equal(await text(page, ".tour-label"), "教学预设");
  assert.equal(await attr(page, "#settings-popover", "hidden"), null, "choosing a language leaves the panel open");
  await page.close();
});

test("a code outside the three languages means English", async () => {
  const { page } = await openPage(browser, { language: "de" });
  await settle(page);
  assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
  assert.equal(await page.locator("#lang-select").inputValue(), "en");

  for (const code of ["fr", "", "zh-hans", null, undefined, "FR"]) {
    await page.evaluate((c) => window.__setLanguage(c === null ? undefined : c), code);
    const expected = code === "fr" ? "fr" : "en";
    assert.equal(await page.evaluate(() => document.documentElement.lang), expected, String(code));
    assert.equal(await page.locator("#lang-select").inputValue(), expected);
  }
  assert.deepEqual(await nativeCalls(page, "setUiLanguage"), [], "the hooks never store a language");
  await page.close();
});

test("a language change rewrites captions, tips, accessible names and keyed texts, and nothing else", async () => {
  const { page } = await openPage(browser);
  await page.click('.tour-btn[data-preset="Organ"]');
  await page.click("#gear-btn");
  await page.click("#help-toggle");
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => document.getElementById("tourCaption").getAttribute("data-i18n") === "label.captionOrgan");

  const invariant = () => page.evaluate(() => ({
    readouts: [...document.querySelectorAll(".knob-value, .drawbar-val, .drawbar-num")].map((e) => e.textContent),
    menus: [...document.querySelectorAll("select")].map((s) => [...s.options].map((o) => o.textContent)),
    title: document.querySelector(".title").textContent,
  }));
  const before = await invariant();

  await page.evaluate(() => window.__setLanguage("fr"));
  assert.ok((await text(page, "#tourCaption")).startsWith("Orgue — une registration"));
  assert.equal(await text(page, "#help-toggle"), "Désactivée");
  assert.equal(await attr(page, "#knob-scanLfoRate", "aria-label"), "Vitesse du LFO de balayage");
  assert.equal(await text(page, '[data-param="scanLfoRate"] .knob-label'), "Vitesse LFO");
  assert.equal(await attr(page, "#drawbar-partial2", "aria-label"), "Partiel 2 · harmonique pair");
  assert.equal(await attr(page, '[data-param="partial2"]', "data-tip-title"), "Partiel 2 · harmonique pair");
  assert.equal(await attr(page, "#combo-bitDepth", "aria-label"), "Résolution en bits");
  assert.equal(await attr(page, "#gear-btn", "aria-label"), "Réglages");
  assert.equal(await attr(page, "#gear-btn", "data-tip-title"), "Réglages");
  assert.equal(await attr(page, "#keyboard", "aria-label"), "Clavier à l’écran");
  assert.equal(await text(page, '[data-i18n="lang-select"]'), "Langue");

  await page.evaluate(() => window.__setLanguage("zh-Hans"));
  assert.ok((await text(page, "#tourCaption")).startsWith("风琴 — "));
  assert.equal(await text(page, "#help-toggle"), "关");
  assert.equal(await attr(page, "#knob-scanLfoRate", "aria-label"), "扫描 LFO 速率");
  assert.deepEqual(await invariant(), before, "readouts, numbers, menu entries and the wordmark never change");

  await page.evaluate(() => window.__setLanguage("en"));
  assert.equal(await attr(page, "#knob-scanLfoRate", "aria-label"), "Scan LFO Rate");
  assert.equal(await text(page, '[data-param="scanLfoRate"] .knob-label'), "LFO Rate");
  assert.deepEqual(await page.locator("#lang-select option").allTextContents(), ["English", "Français", "简体中文"]);
  await page.close();
});

test("the label hook keeps a key and its values, and a reapply restores keyed texts", async () => {
  const { page, consoleMessages } = await openPage(browser);
  await page.evaluate(() => {
    const caption = document.getElementById("tourCaption");
    window.__setLabel(caption, "label.captionSaw", { unused: "scanPosition" });
  });
  assert.equal(await attr(page, "#tourCaption", "data-i18n-vars"), '{"unused":"scanPosition"}');
  await page.evaluate(() => window.__setLanguage("fr"));
  assert.ok((await text(page, "#tourCaption")).startsWith("Dent de scie — "));

  await page.evaluate(() => {
    window.__setLabel(document.getElementById("tourCaption"), "label.scan");
    document.querySelector(".subtitle").textContent = "scribbled";
    document.querySelector(".subtitle").setAttribute("data-i18n-vars", "{not json");
    window.__setLabel(null, "label.scan");
    window.__reapplyI18n();
  });
  assert.equal(await attr(page, "#tourCaption", "data-i18n-vars"), null);
  assert.equal(await text(page, "#tourCaption"), "Balayage");
  assert.equal(await text(page, ".subtitle"), "Additif · Synthétiseur à balayage de table d’ondes · Guide de terrain");
  assert.ok(consoleMessages.some((m) => m.type === "warning" && m.text === "i18n: bad vars on label.subtitle"));

  await page.evaluate(() => window.__setLabel(document.getElementById("tourCaption"), "label.nothing"));
  assert.equal(await text(page, "#tourCaption"), "label.nothing");
  assert.ok(consoleMessages.some((m) => m.type === "warning" && m.text === "i18n: missing label key label.nothing"));
  await page.close();
});

test("every language keeps the page's geometry, and each is saved as a screenshot", async () => {
  const { page } = await openPage(browser);
  const geometry = () => page.evaluate(() => {
    const selectors = [".knob", ".drawbar", ".combo", ".knob-value", ".group", ".group-row", ".drawbar-panel", ".viz-panel",
      "#scopeCanvas", ".preset-tour", ".tour-buttons", ".keyboard", ".key", "#gear-btn", ".settings-select", ".settings-toggle",
      ".keyboard-panel"];
    const place = (s, e) => { const r = e.getBoundingClientRect(); return `${s} ${r.x.toFixed(1)},${r.y.toFixed(1)}`; };
    const size = (e) => { const r = e.getBoundingClientRect(); return ` ${r.width.toFixed(1)}x${r.height.toFixed(1)}`; };
    // The lesson buttons' widths follow their texts; the row starts at the same place.
    return [place(".tour-btn", document.querySelector(".tour-btn")),
      ...selectors.flatMap((s) => [...document.querySelectorAll(s)].map((e) => place(s, e) + size(e)))];
  });

  // Hover effects scale a knob; without transitions they end as soon as the pointer leaves.
  await page.addStyleTag({ content: "*, *::before, *::after { transition: none !important; }" });
  await page.click("#gear-btn");
  const shots = {};
  let reference = null;
  for (const lang of ["en", "fr", "zh-Hans"]) {
    await page.selectOption("#lang-select", lang);
    await page.evaluate(() => document.fonts.ready);
    await page.mouse.move(5, 925);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const g = await geometry();
    if (reference === null) reference = g;
    else assert.deepEqual(g.filter((line, i) => line !== reference[i]), [], lang + " moved elements");
    await page.locator('[data-param="scanLfoRate"]').hover();
    await page.waitForTimeout(200);
    shots[lang] = path.join(screenshotDir(), `page-${lang}.png`);
    await page.screenshot({ path: shots[lang] });
  }
  // Captions that wrap in one language reserve two lines in all: the readouts stay on one row.
  const readoutRows = await page.evaluate(() => new Set([...document.querySelectorAll(".group-row:first-child .knob-value")]
    .map((e) => Math.round(e.getBoundingClientRect().y))).size);
  assert.equal(readoutRows, 1);
  await page.close();
});
