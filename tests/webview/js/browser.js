// Headless Debian chromium driven by playwright-core, serving the page-side bridge scripts from
// disk under a test origin. Each page is fresh, so module state never leaks between tests.
import { execSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const publicDir = path.resolve(here, "../../../Source/ui/public");
export const origin = "http://kestrune.test";

const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

const MIME_TYPES = { ".js": "application/javascript; charset=utf-8", ".html": "text/html; charset=utf-8" };

export async function launchBrowser() {
  const executablePath = execSync("command -v chromium", { shell: "/bin/sh" }).toString().trim();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "kestrune-bridge-"));
  const context = await chromium.launchPersistentContext(path.join(scratch, "profile"), {
    executablePath,
    headless: true,
    args: CHROMIUM_FLAGS,
    env: { ...process.env, HOME: scratch, XDG_CONFIG_HOME: scratch, XDG_CACHE_HOME: scratch },
  });

  // The page is an empty document; the scripts come from the source tree.
  await context.route(origin + "/**", async (route) => {
    const url = new URL(route.request().url());

    if (url.pathname === "/") {
      await route.fulfill({ status: 200, contentType: MIME_TYPES[".html"], body: "<!doctype html><title>bridge</title>" });
      return;
    }

    const file = path.join(publicDir, url.pathname);

    if (!file.startsWith(publicDir + path.sep) || !fs.existsSync(file)) {
      await route.fulfill({ status: 404, body: "" });
      return;
    }

    await route.fulfill({ status: 200, contentType: MIME_TYPES[path.extname(file)], body: fs.readFileSync(file) });
  });

  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(scratch, { recursive: true, force: true });
    },
  };
}

// Opens a page whose native side is faked as the browser component would set it up: the
// initialisation data and a postMessage that records every message the page posts. With
// initialisationData null there is no native side at all (a plain browser).
export async function openPage(context, initialisationData) {
  const page = await context.newPage();
  const consoleMessages = [];
  page.on("console", (message) => consoleMessages.push({ type: message.type(), text: message.text() }));

  if (initialisationData !== null) {
    await page.addInitScript((data) => {
      window.__posted = [];
      window.__JUCE__ = {
        initialisationData: data,
        postMessage: (text) => window.__posted.push(JSON.parse(text)),
      };
    }, initialisationData);
  }

  await page.goto(origin + "/");
  await page.evaluate(async () => {
    window.Juce = await import("/js/juce/index.js");
  });

  return {
    page,
    consoleMessages,
    // Messages the page posted to the native side, removed once read.
    async takePosted() {
      return page.evaluate(() => window.__posted.splice(0));
    },
    // Delivers an event as the native side does: id and JSON text as strings.
    async nativeEmit(eventId, payload) {
      await page.evaluate(
        ([id, json]) => window.__JUCE__.backend.dispatchNativeEvent(id, json),
        [eventId, JSON.stringify(payload)]
      );
    },
  };
}

export const pluginData = {
  __juce__platform: ["linux"],
  __juce__functions: ["uiMidi", "getUiLanguage"],
  __juce__sliders: ["decay", "level"],
  __juce__comboBoxes: ["shape"],
};
