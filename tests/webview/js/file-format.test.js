// The bridge scripts are served as they are stored: plain ASCII, no byte-order mark, every line
// ended by carriage return and line feed.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { publicDir } from "./browser.js";

for (const name of ["js/juce/index.js", "js/juce/check_native_interop.js"]) {
  test(`${name} is ASCII with CRLF line ends`, () => {
    const bytes = fs.readFileSync(path.join(publicDir, name));

    assert.ok(bytes.length > 0);
    assert.ok(bytes.every((b) => b < 0x80), "only ASCII bytes");

    for (let i = 0; i < bytes.length; ++i) {
      if (bytes[i] === 0x0a) assert.equal(bytes[i - 1], 0x0d, `bare line feed at byte ${i}`);
      if (bytes[i] === 0x0d) assert.equal(bytes[i + 1], 0x0a, `bare carriage return at byte ${i}`);
    }

    assert.equal(bytes[bytes.length - 1], 0x0a, "ends with a line end");
  });
}
