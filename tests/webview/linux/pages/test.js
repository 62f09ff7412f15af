// Drives the end-to-end tests from the page side: every answer goes back as a page message.
const backend = window.__JUCE__.backend;
const send = (eventId, payload) => backend.emitEvent(eventId, payload);

// Events arrive in order: count them and note the first gap.
let expected = 0;
let outOfOrder = null;
backend.addEventListener("sequence", (payload) => {
  if (payload.n !== expected && outOfOrder === null) outOfOrder = { expected, got: payload.n };
  expected = payload.n + 1;
  if (payload.last) send("sequenceDone", { received: expected, outOfOrder });
});

// A round trip: the native side asks, the page answers with what it got.
backend.addEventListener("echo", (payload) => send("echoed", payload));

backend.addEventListener("storeValue", (payload) => {
  localStorage.setItem("e2e.stored", payload.value);
  send("stored", { value: localStorage.getItem("e2e.stored") });
});

backend.addEventListener("fetchPath", async (payload) => {
  const response = await fetch(payload.path);
  send("fetched", { path: payload.path, status: response.status, text: response.ok ? await response.text() : "" });
});

backend.addEventListener("leave", (payload) => {
  window.location.href = payload.url;
});

send("pageReady", { stored: localStorage.getItem("e2e.stored"), href: window.location.href });
