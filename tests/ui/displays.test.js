// Page scale, the oscilloscope and the drawbars' live glow.

import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, relayLog, clearLog, emit, centre, styleReaches } from "./harness.js";

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const frameTransform = (page) => page.evaluate(() => document.querySelector(".frame").style.transform);

test("the frame scales to the window by the smaller ratio, anchored top-left", async () => {
  const { page } = await openPage(browser, { viewport: { width: 516, height: 558 } });
  assert.equal(await frameTransform(page), "scale(0.6)", "scale applied at start-up");

  const cases = [
    [{ width: 860, height: 930 }, "", 1],
    [{ width: 861, height: 931 }, "", 1],
    [{ width: 859, height: 929 }, "", 1],
    [{ width: 1290, height: 1395 }, "scale(1.5)", 1.5],
    [{ width: 516, height: 558 }, "scale(0.6)", 0.6],
    [{ width: 1400, height: 744 }, "scale(0.8)", 0.8], // wider than the design aspect: height decides
    [{ width: 845, height: 930 }, "scale(" + 845 / 860 + ")", 845 / 860], // beyond 0.002 of 1
  ];
  for (const [viewport, transform, s] of cases) {
    await page.setViewportSize(viewport);
    // The resize event that rescales the frame arrives with the next frame.
    await page.waitForFunction((expected) => {
      const t = document.querySelector(".frame").style.transform;
      const applied = t === "" ? 1 : Number((/^scale\(([0-9.]+)\)$/.exec(t) || [])[1]);
      return Math.abs(applied - expected) < 1e-5;
    }, s, { timeout: 5000 });
    const applied = await frameTransform(page);
    if (transform === "") assert.equal(applied, "", JSON.stringify(viewport));
    else assert.ok(Math.abs(Number(/^scale\(([0-9.]+)\)$/.exec(applied)[1]) - s) < 1e-5, `${JSON.stringify(viewport)}: ${applied}`);
    const box = await page.locator(".frame").boundingBox();
    assert.ok(Math.abs(box.x) < 0.01 && Math.abs(box.y) < 0.01, JSON.stringify(box));
    assert.ok(Math.abs(box.width - 860 * s) < 0.05, `${JSON.stringify(viewport)}: width ${box.width}`);
  }

  // Neither the tooltip nor the overlay image is scaled with the frame.
  const unscaled = await page.evaluate(() => {
    const tip = document.getElementById("tooltip");
    const overlay = document.querySelector(".botanical-overlay");
    return [tip.parentElement === document.body, getComputedStyle(tip).transform,
      overlay.getBoundingClientRect().height / document.body.getBoundingClientRect().height];
  });
  assert.equal(unscaled[0], true);
  assert.equal(unscaled[1], "none");
  assert.ok(Math.abs(unscaled[2] - 0.84) < 0.01, "overlay height " + unscaled[2]);
  await page.close();
});

test("at page scales 0.6 and 1.5 the drawbar top follows the pointer and a knob still needs 220 window pixels", async () => {
  for (const viewport of [{ width: 516, height: 558 }, { width: 1290, height: 1395 }]) {
    const { page } = await openPage(browser, { viewport });
    await clearLog(page);

    const { box } = await centre(page, "#drawbar-partial7");
    await page.mouse.move(box.x + box.width / 2, box.y + box.height * 0.4);
    await page.mouse.down();
    await page.mouse.up();
    const bar = (await relayLog(page, "partial7")).find((e) => e.eventType === "valueChanged");
    assert.ok(Math.abs(bar.value - 0.6) < 0.002, `${viewport.width}: drawbar ${bar.value}`);

    const { x, y } = await centre(page, "#knob-spectralDecay");
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 110, { steps: 2 });
    await page.mouse.up();
    const knob = (await relayLog(page, "spectralDecay")).filter((e) => e.eventType === "valueChanged").pop();
    assert.ok(Math.abs(knob.value - 0.5) < 1e-9, `${viewport.width}: knob ${knob.value}`);
    await page.close();
  }
});

// Reads the scope's backing store: per store column, the rows whose pixel is the trace's green.
async function scopePixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("scopeCanvas");
    const { width, height } = canvas;
    const data = canvas.getContext("2d").getImageData(0, 0, width, height).data;
    const isTrace = (x, y) => {
      const i = (y * width + x) * 4;
      return data[i + 3] > 200 && data[i + 1] > 150 && data[i] > 120 && data[i + 2] < 140;
    };
    const anyPainted = (y) => { for (let x = 0; x < width; ++x) if (data[(y * width + x) * 4 + 3] > 0) return true; return false; };
    const rowsAt = (x) => { const rows = []; for (let y = 0; y < height; ++y) if (isTrace(x, y)) rows.push(y); return rows; };
    let traceCount = 0;
    for (let y = 0; y < height; ++y) for (let x = 0; x < width; ++x) if (isTrace(x, y)) ++traceCount;
    return {
      width, height, cssWidth: canvas.clientWidth, cssHeight: canvas.clientHeight,
      left: rowsAt(0), middle: rowsAt(Math.floor(width / 2)), right: rowsAt(width - 1),
      centreLinePainted: anyPainted(Math.floor(height / 2)), traceCount,
    };
  });
}

test("the scope draws a centre line and one trace from edge to edge, positive values up", async () => {
  const { page } = await openPage(browser);
  let px = await scopePixels(page);
  assert.equal(px.width, px.cssWidth);
  assert.equal(px.height, px.cssHeight);
  const mid = px.height / 2;
  assert.ok(px.middle.length > 0 && px.middle.every((y) => Math.abs(y - mid) <= 2), "flat trace at start: " + px.middle);

  // +1 on the left half, -1 on the right half.
  await emit(page, "scopeUpdate", Array.from({ length: 128 }, (_, i) => (i < 64 ? 1 : -1)));
  px = await scopePixels(page);
  assert.ok(px.left.length > 0 && px.left.every((y) => y >= 1 && y <= 4), "+1 lies 3 px below the top: " + px.left);
  assert.ok(px.right.length > 0 && px.right.every((y) => y >= px.height - 5 && y <= px.height - 2), "-1 lies 3 px above the bottom: " + px.right);

  // Fewer than two points: only the centre line.
  await emit(page, "scopeUpdate", [0.5]);
  px = await scopePixels(page);
  assert.equal(px.traceCount, 0);
  assert.equal(px.centreLinePainted, true);

  // The last trace survives a resize that changes the store.
  await emit(page, "scopeUpdate", Array.from({ length: 128 }, () => 1));
  await page.setViewportSize({ width: 1075, height: 1162 });
  await page.waitForFunction(() => document.getElementById("scopeCanvas").width !== document.getElementById("scopeCanvas").clientWidth);
  px = await scopePixels(page);
  assert.equal(px.width, Math.round(px.cssWidth * Math.min(1075 / 860, 1162 / 930)));
  assert.ok(px.left.length > 0 && px.right.length > 0, "redrawn after the resize");
  await page.close();
});

test("an unchanged trace is not drawn again; a changed one, a cleared store and a restored context are", async () => {
  const { page } = await openPage(browser);
  await page.evaluate(() => {
    window.scopeClears = 0;
    const clear = CanvasRenderingContext2D.prototype.clearRect;
    CanvasRenderingContext2D.prototype.clearRect = function (...args) { ++window.scopeClears; return clear.apply(this, args); };
  });
  const clears = () => page.evaluate(() => window.scopeClears);
  const up = Array.from({ length: 128 }, () => 1);
  const down = Array.from({ length: 128 }, () => -1);

  await emit(page, "scopeUpdate", up);
  await emit(page, "scopeUpdate", up.slice());
  assert.equal(await clears(), 1, "the same points a second time change nothing");
  let px = await scopePixels(page);
  assert.ok(px.left.length > 0 && px.left.every((y) => y <= 4), "still the +1 trace: " + px.left);

  await emit(page, "scopeUpdate", down);
  assert.equal(await clears(), 2);
  px = await scopePixels(page);
  assert.ok(px.left.length > 0 && px.left.every((y) => y >= px.height - 5), "now the -1 trace: " + px.left);

  // A lost and restored context comes back with an empty store: the last trace is drawn again.
  await page.evaluate(() => {
    const canvas = document.getElementById("scopeCanvas");
    canvas.getContext("2d").reset();
    canvas.dispatchEvent(new Event("contextrestored"));
  });
  px = await scopePixels(page);
  assert.ok(px.left.length > 0 && px.left.every((y) => y >= px.height - 5), "redrawn after the restore: " + px.left);
  await emit(page, "scopeUpdate", down.slice());
  assert.equal(await clears(), 3, "restore drew once, the repeat did not");
  await page.close();
});

test("at device pixel ratio 2 and page scale 1.5 the scope store is three times its layout size", async () => {
  const { page } = await openPage(browser, { viewport: { width: 1290, height: 1395 }, deviceScaleFactor: 2 });
  await emit(page, "scopeUpdate", Array.from({ length: 128 }, () => 0.5));
  const px = await scopePixels(page);
  assert.equal(px.width, Math.round(px.cssWidth * 3));
  assert.equal(px.height, Math.round(px.cssHeight * 3));
  assert.ok(px.left.length > 0 && px.right.length > 0, "trace runs edge to edge");
  const quarter = px.height / 2 - 0.5 * (px.height / 2 - 9);
  assert.ok(px.middle.every((y) => Math.abs(y - quarter) <= 6), `+0.5 at ${px.middle}, expected about ${quarter}`);
  await page.close();
});

test("the live glow shows the sounding levels and fades when nothing sounds", async () => {
  const { page } = await openPage(browser);
  const state = () => page.evaluate(() => Array.from({ length: 16 }, (_, i) => {
    const id = "partial" + (i + 1);
    return [document.querySelector(`[data-param="${id}"]`).classList.contains("sounding"), document.getElementById("live-" + id).style.height];
  }));

  const levels = [0.5, 2, -1, 0.25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.125];
  await emit(page, "drawbarSpectrumUpdate", { sounding: true, levels });
  let s = await state();
  assert.ok(s.every(([on]) => on));
  assert.deepEqual([s[0][1], s[1][1], s[2][1], s[3][1], s[15][1]], ["50%", "100%", "0%", "25%", "12.5%"]);
  await styleReaches(page, "#live-partial1", "opacity", "1");

  // Nothing sounding: the class goes, the heights stay, the glow fades out.
  await emit(page, "drawbarSpectrumUpdate", { sounding: false, levels: new Array(16).fill(0.9) });
  s = await state();
  assert.ok(s.every(([on]) => !on));
  assert.equal(s[0][1], "50%");
  await styleReaches(page, "#live-partial1", "opacity", "0");

  // A short levels array leaves the missing harmonics' heights alone.
  await emit(page, "drawbarSpectrumUpdate", { sounding: true, levels: [0.75, 0.75] });
  s = await state();
  assert.deepEqual([s[0][1], s[1][1], s[2][1], s[15][1]], ["75%", "75%", "0%", "12.5%"]);
  assert.ok(s.every(([on]) => on));

  // Sounding without levels hides the glow; no payload at all is ignored.
  await emit(page, "drawbarSpectrumUpdate", { sounding: true });
  assert.ok((await state()).every(([on]) => !on));
  await emit(page, "drawbarSpectrumUpdate", { sounding: true, levels: [0.1] });
  await page.evaluate(() => window.__JUCE__.backend.dispatchNativeEvent("drawbarSpectrumUpdate", "null"));
  s = await state();
  assert.ok(s.every(([on]) => on));
  assert.equal(s[0][1], "10%");
  await page.close();
});
