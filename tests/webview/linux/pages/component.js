// The browser component's test page: a slider bound to the "gain" relay and the "echo" native
// function, driven by events from the test and answering with events of its own.
import * as Juce from "./js/juce/index.js";

const backend = window.__JUCE__.backend;
const send = (eventId, payload) => backend.emitEvent(eventId, payload);

const gain = Juce.getSliderState("gain");
gain.valueChangedEvent.addListener(() => send("gainOnPage", { value: gain.getScaledValue() }));

backend.addEventListener("moveGain", (payload) => {
  gain.sliderDragStarted();
  gain.setNormalisedValue(payload.normalised);
  gain.sliderDragEnded();
});

const echo = Juce.getNativeFunction("echo");
backend.addEventListener("callEcho", async (payload) => {
  send("echoAnswered", { result: await echo(...payload.args) });
});

send("componentPageReady", { platform: window.__JUCE__.initialisationData.__juce__platform });
