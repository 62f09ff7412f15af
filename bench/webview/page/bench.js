// The editor's display load: sixteen live levels and a 128-point oscilloscope, each updated by
// its own event about thirty times a second.
const backend = window.__JUCE__.backend;
const bars = document.getElementById("bars");
const levels = [];
for (let i = 0; i < 16; ++i) {
  const bar = document.createElement("div");
  bar.className = "bar";
  const level = document.createElement("div");
  level.className = "level";
  bar.appendChild(level);
  bars.appendChild(bar);
  levels.push(level);
}

window.eventsReceived = 0;
backend.addEventListener("drawbarSpectrumUpdate", (payload) => {
  ++window.eventsReceived;
  payload.levels.forEach((value, i) => {
    levels[i].style.height = (payload.sounding ? value * 100 : 0) + "%";
  });
});

const canvas = document.getElementById("scope");
const context = canvas.getContext("2d");
backend.addEventListener("scopeUpdate", (points) => {
  ++window.eventsReceived;
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.strokeStyle = "#e8c170";
  context.lineWidth = 2;
  context.beginPath();
  points.forEach((value, i) => {
    const x = (i / (points.length - 1)) * canvas.width;
    const y = (0.5 - value * 0.45) * canvas.height;
    if (i === 0) context.moveTo(x, y);
    else context.lineTo(x, y);
  });
  context.stroke();
});

// "#tiny": the events only recolour a 10 x 10 pixel box (the cost of a frame itself).
if (window.location.hash === "#tiny") {
  const box = document.createElement("div");
  box.style.cssText = "position:absolute;left:0;top:0;width:10px;height:10px";
  document.body.appendChild(box);
  let n = 0;
  backend.addEventListener("tiny-drawbarSpectrumUpdate", () => { ++window.eventsReceived; });
  backend.addEventListener("tiny-scopeUpdate", () => {
    ++window.eventsReceived;
    box.style.background = ++n % 2 ? "red" : "blue";
  });
}

backend.emitEvent("benchPageReady", {});
