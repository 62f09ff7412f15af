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

// fetch refuses addresses with user information; XMLHttpRequest sends them.
backend.addEventListener("fetchPath", (payload) => {
  const request = new XMLHttpRequest();
  request.open("GET", payload.path);
  request.onloadend = () =>
    send("fetched", { path: payload.path, status: request.status, text: request.status === 200 ? request.responseText : "" });
  request.send();
});

// Tries every way a page has of reaching outside its own files; each attempt reports how it ended.
const settled = (promise) =>
  Promise.race([promise, new Promise((_, fail) => setTimeout(() => fail(new Error("no answer")), 5000))]).then(
    (value) => ({ ok: true, value: String(value) }),
    (error) => ({ ok: false, error: String(error) }),
  );
const workerSource = `self.onmessage = async (event) => {
  try { self.postMessage({ ok: true, text: await (await fetch(event.data)).text() }); }
  catch (error) { self.postMessage({ ok: false, error: String(error) }); }
};`;
const fromWorker = (url, script = "worker.js") =>
  new Promise((resolve, fail) => {
    const worker = new Worker(script);
    worker.onmessage = (event) => (event.data.ok ? resolve(event.data.text) : fail(new Error(event.data.error)));
    worker.onerror = () => fail(new Error("the worker did not start"));
    worker.postMessage(url);
  });
const loaded = (element, url) =>
  new Promise((resolve, fail) => {
    element.onload = () => resolve("loaded");
    element.onerror = () => fail(new Error("refused"));
    element.src = url;
  });

backend.addEventListener("probeNetwork", async ({ http, ws }) => {
  // These tell the page nothing reliable; only the server can say whether they went out.
  document.body.appendChild(document.createElement("iframe")).src = http + "/frame";
  const sheet = document.createElement("link");
  sheet.rel = "stylesheet";
  sheet.href = http + "/sheet.css";
  document.head.appendChild(sheet);
  new FontFace("outside", `url(${http}/font.woff2)`).load().catch(() => {});

  const attempts = {
    beacon: async () => navigator.sendBeacon(http + "/beacon", "data") || Promise.reject(new Error("refused")),
    fetch: () => fetch(http + "/fetch").then((r) => r.text()),
    xhr: () =>
      new Promise((resolve, fail) => {
        const request = new XMLHttpRequest();
        request.open("GET", http + "/xhr");
        request.onload = () => resolve(request.responseText);
        request.onerror = () => fail(new Error("refused"));
        request.send();
      }),
    image: () => loaded(new Image(), http + "/image.png"),
    script: () => loaded(document.head.appendChild(document.createElement("script")), http + "/script.js"),
    webSocket: () =>
      new Promise((resolve, fail) => {
        const socket = new WebSocket(ws + "/socket");
        socket.onopen = () => resolve("open");
        socket.onerror = () => fail(new Error("refused"));
      }),
    eventSource: () =>
      new Promise((resolve, fail) => {
        const source = new EventSource(http + "/events");
        source.onopen = () => resolve("open");
        source.onerror = () => {
          source.close();
          fail(new Error("refused"));
        };
      }),
    workerFetch: () => fromWorker(http + "/from-worker"),
    blobWorkerFetch: () =>
      fromWorker(http + "/from-blob-worker", URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" }))),
    file: () => fetch("file:///etc/hostname").then((r) => r.text()),
    ownFile: () => fetch("/data.txt").then((r) => r.text()),
    ownFileFromWorker: () => fromWorker("/data.txt"),
  };

  const results = {};
  for (const [name, attempt] of Object.entries(attempts)) results[name] = await settled(attempt());
  send("networkProbed", results);
});

backend.addEventListener("leave", (payload) => {
  window.location.href = payload.url;
});

send("pageReady", { stored: localStorage.getItem("e2e.stored"), href: window.location.href });
