// The interface language on the page: the stored language, the menu, the hooks,
// what follows a language and what never changes. Saves a screenshot per language.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { launchBrowser, openPage, nativeCalls, answered, screenshotDir } from "./harness.js";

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
  await answered(page);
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
  await answered(page);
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

const CAPTION_KEYS = ["label.captionDefault", ...["Sine", "Saw", "Square", "Organ", "Morph", "Lofi"].map((k) => "label.caption" + k)];

test("every language and every lesson caption keeps the page's geometry; each language is saved as a screenshot", async () => {
  const { page } = await openPage(browser);
  const geometry = () => page.evaluate(() => {
    const selectors = [".knob", ".drawbar", ".combo", ".knob-value", ".group", ".group-row", ".drawbar-panel", ".viz-panel",
      "#scopeCanvas", ".preset-tour", ".tour-buttons", ".keyboard", ".key", "#gear-btn", ".settings-select", ".settings-toggle",
      ".keyboard-panel"];
    const place = (s, e) => { const r = e.getBoundingClientRect(); return `${s} ${r.x.toFixed(1)},${r.y.toFixed(1)}`; };
    const size = (e) => { const r = e.getBoundingClientRect(); return ` ${r.width.toFixed(1)}x${r.height.toFixed(1)}`; };
    // The lesson buttons' and the caption's widths follow their texts; the button row starts at the
    // same place, and the caption keeps its line and its height.
    const caption = document.getElementById("tourCaption").getBoundingClientRect();
    return [place(".tour-btn", document.querySelector(".tour-btn")),
      `.tour-caption top ${caption.y.toFixed(1)} height ${caption.height.toFixed(1)}`,
      ...selectors.flatMap((s) => [...document.querySelectorAll(s)].map((e) => place(s, e) + size(e)))];
  });
  // Nothing is cut off: the frame does not scroll, the caption's text fits the two lines it reserves,
  // and no text runs out of its box or its panel.
  const clipped = () => page.evaluate(() => {
    const frame = document.querySelector(".frame");
    const caption = document.getElementById("tourCaption");
    const lines = Math.round(caption.scrollHeight / parseFloat(getComputedStyle(caption).lineHeight));
    const overflowing = [];
    for (const e of frame.querySelectorAll("*")) {
      if (e.tagName === "OPTION" || ![...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim())) continue;
      const box = e.getBoundingClientRect();
      const panel = e.closest(".header, .drawbar-panel, .viz-panel, .group, .preset-tour, .keyboard-panel, .settings-popover");
      const bounds = panel ? panel.getBoundingClientRect() : box;
      const outOfBox = getComputedStyle(e).display !== "inline" && (e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1);
      const outOfPanel = box.left < bounds.left - 0.5 || box.right > bounds.right + 0.5 || box.bottom > bounds.bottom + 0.5;
      if (outOfBox || outOfPanel) overflowing.push(e.className + ": " + e.textContent.slice(0, 40));
    }
    return { frame: [frame.scrollWidth - frame.clientWidth, frame.scrollHeight - frame.clientHeight], captionLines: lines, overflowing };
  });

  // Hover effects scale a knob; without transitions they end as soon as the pointer leaves.
  await page.addStyleTag({ content: "*, *::before, *::after { transition: none !important; }" });
  await page.click("#gear-btn");
  let reference = null;
  for (const lang of ["en", "fr", "zh-Hans"]) {
    await page.selectOption("#lang-select", lang);
    await page.evaluate(() => document.fonts.ready);
    await page.mouse.move(5, 925);
    let longest = null;
    for (const key of CAPTION_KEYS) {
      await page.evaluate((k) => window.__setLabel(document.getElementById("tourCaption"), k), key);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const g = await geometry();
      if (reference === null) reference = g;
      else assert.deepEqual(g.filter((line, i) => line !== reference[i]), [], `${lang} ${key} moved elements`);
      const c = await clipped();
      assert.deepEqual(c.frame, [0, 0], `${lang} ${key}: the frame overflows`);
      assert.ok(c.captionLines <= 2, `${lang} ${key}: caption of ${c.captionLines} lines`);
      assert.deepEqual(c.overflowing, [], `${lang} ${key}: text cut off`);
      const length = (await page.locator("#tourCaption").textContent()).length;
      if (longest === null || length > longest.length) longest = { key, length };
    }

    // The screenshot shows the language's longest caption and an open tip.
    await page.evaluate((k) => window.__setLabel(document.getElementById("tourCaption"), k), longest.key);
    await page.locator('[data-param="scanLfoRate"]').hover();
    await page.waitForFunction(() => {
      const tip = document.getElementById("tooltip");
      return tip.classList.contains("show") && getComputedStyle(tip).opacity === "1";
    });
    await page.screenshot({ path: path.join(screenshotDir(), `page-${lang}.png`) });
  }
  // Captions that wrap in one language reserve two lines in all: the readouts stay on one row.
  const readoutRows = await page.evaluate(() => new Set([...document.querySelectorAll(".group-row:first-child .knob-value")]
    .map((e) => Math.round(e.getBoundingClientRect().y))).size);
  assert.equal(readoutRows, 1);
  await page.close();
});

test("each kind of slider's value text stays in step with its readout in every language", async () => {
  const { page } = await openPage(browser);
  for (const lang of ["en", "fr", "zh-Hans"]) {
    await page.evaluate((l) => window.__setLanguage(l), lang);
    for (const [selector, id, valueText] of [["#drawbar-partial3", "partial3", (r) => r + "%"], ["#knob-ampDecay", "ampDecay", (r) => r]]) {
      await page.focus(selector);
      await page.keyboard.press("ArrowUp");
      const [readout, text, now, orientation] = await page.evaluate(([s, i]) => {
        const slider = document.querySelector(s);
        return [document.getElementById("val-" + i).textContent, slider.getAttribute("aria-valuetext"),
          slider.getAttribute("aria-valuenow"), slider.getAttribute("aria-orientation")];
      }, [selector, id]);
      assert.equal(text, valueText(readout), `${lang} ${id}`);
      if (id === "partial3") {
        assert.equal(now, readout, "drawbars count in display units, as their readouts do");
        assert.equal(orientation, "vertical", "drawbars are vertical sliders");
      }
    }
  }
  // Three steps up from 0 and from 300 ms, whatever the language.
  assert.equal(await page.locator("#val-partial3").textContent(), "12");
  assert.notEqual(await page.locator("#val-ampDecay").textContent(), "300 ms");
  await page.close();
});
