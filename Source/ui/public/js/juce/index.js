// The page-side bridge: slider and combo-box states bound to the native relays of the same
// name, and native functions called as promises. The wire format is described in the web
// layer's README; the backend it talks through is set up by check_native_interop.js.

import "./check_native_interop.js";

const SLIDER_PREFIX = "__juce__slider";
const COMBO_BOX_PREFIX = "__juce__comboBox";
const INVOKE_EVENT = "__juce__invoke";
const COMPLETE_EVENT = "__juce__complete";

function backend() {
  return window.__JUCE__.backend;
}

// Names that the native side registered, or undefined outside the plug-in (nothing to check).
function registeredNames(key) {
  const data = window.__JUCE__.initialisationData;
  return data !== undefined && Array.isArray(data[key]) ? data[key] : undefined;
}

function warnIfUnregistered(key, kind, name) {
  const names = registeredNames(key);

  if (names !== undefined && typeof window.__JUCE__.postMessage === "function" && !names.includes(name))
    console.warn("The native side registered no " + kind + ' named "' + name + '".');
}

function clamp(value, low, high) {
  return Math.min(Math.max(value, low), high);
}

class ListenerList {
  constructor() {
    this.listeners = new Map();
    this.nextId = 1;
  }

  addListener(fn) {
    const id = this.nextId++;
    this.listeners.set(id, fn);
    return id;
  }

  removeListener(id) {
    this.listeners.delete(id);
  }

  callListeners(payload) {
    for (const fn of Array.from(this.listeners.values())) {
      try {
        fn(payload);
      } catch (error) {
        console.error("A bridge listener failed:", error);
      }
    }
  }
}

// The defaults overlaid with the pushed properties; a pushed value of the wrong kind (null, or
// not a list where the default is one) keeps the default. Lists are copied.
function propertiesFrom(payload, defaults) {
  const properties = {};

  for (const key of Object.keys(defaults)) properties[key] = defaults[key];

  for (const key of Object.keys(payload)) {
    const value = payload[key];

    if (key === "eventType" || value === null || value === undefined) continue;
    if (Array.isArray(defaults[key]) && !Array.isArray(value)) continue;

    properties[key] = value;
  }

  for (const key of Object.keys(properties))
    if (Array.isArray(properties[key])) properties[key] = properties[key].slice();

  return properties;
}

// What the slider and combo-box states share: the relay's event id, its properties and the two
// listener lists. The native side answers the initial request with properties and value.
class RelayState {
  constructor(prefix, name, defaults) {
    this.name = name;
    this.identifier = prefix + name;
    this.defaults = defaults;
    this.properties = propertiesFrom({}, defaults);
    this.valueChangedEvent = new ListenerList();
    this.propertiesChangedEvent = new ListenerList();

    backend().addEventListener(this.identifier, (payload) => this.handleEvent(payload));
    backend().emitEvent(this.identifier, { eventType: "requestInitialUpdate" });
  }

  handleEvent(payload) {
    if (payload === null || typeof payload !== "object") return;

    if (payload.eventType === "valueChanged") {
      const value = Number(payload.value);

      if (Number.isFinite(value)) {
        this.storeValue(value);
        this.valueChangedEvent.callListeners(value);
      }
    } else if (payload.eventType === "propertiesChanged") {
      this.properties = propertiesFrom(payload, this.defaults);
      this.propertiesChangedEvent.callListeners(this.properties);
    }
  }

  sendValue(value) {
    backend().emitEvent(this.identifier, { eventType: "valueChanged", value: value });
  }
}

const SLIDER_DEFAULTS = Object.freeze({
  start: 0,
  end: 1,
  skew: 1,
  name: "",
  label: "",
  numSteps: 100,
  interval: 0,
  parameterIndex: -1,
});

class SliderState extends RelayState {
  constructor(name) {
    super(SLIDER_PREFIX, name, SLIDER_DEFAULTS);
    this.scaledValue = 0;
  }

  storeValue(value) {
    this.scaledValue = value;
  }

  getScaledValue() {
    return this.scaledValue;
  }

  // The host's normalised value: the position in the range, raised to the power skew.
  getNormalisedValue() {
    const { start, end, skew } = this.properties;

    if (end === start) return 0;

    return Math.pow(clamp((this.scaledValue - start) / (end - start), 0, 1), skew);
  }

  // Sets the value from a normalised position and sends it to the relay. The page's own value
  // listeners are not called: the caller already knows.
  setNormalisedValue(normalisedValue) {
    const n = Number(normalisedValue);

    if (!Number.isFinite(n)) return;

    this.scaledValue = this.snapToLegalValue(this.normalisedToScaledValue(clamp(n, 0, 1)));
    this.sendValue(this.scaledValue);
  }

  normalisedToScaledValue(n) {
    const { start, end, skew } = this.properties;
    return Math.pow(n, 1 / skew) * (end - start) + start;
  }

  snapToLegalValue(value) {
    const { start, end, interval } = this.properties;

    if (interval === 0) return value;

    const snapped = start + interval * Math.round((value - start) / interval);
    return clamp(snapped, Math.min(start, end), Math.max(start, end));
  }

  sliderDragStarted() {
    backend().emitEvent(this.identifier, { eventType: "sliderDragStarted" });
  }

  sliderDragEnded() {
    backend().emitEvent(this.identifier, { eventType: "sliderDragEnded" });
  }
}

const COMBO_BOX_DEFAULTS = Object.freeze({
  name: "",
  parameterIndex: -1,
  choices: Object.freeze([]),
});

class ComboBoxState extends RelayState {
  constructor(name) {
    super(COMBO_BOX_PREFIX, name, COMBO_BOX_DEFAULTS);
    this.value = 0;
  }

  storeValue(value) {
    this.value = value;
  }

  getChoiceIndex() {
    return Math.round(this.value * (this.properties.choices.length - 1));
  }

  setChoiceIndex(index) {
    const numChoices = this.properties.choices.length;
    const i = Number(index);

    if (!Number.isFinite(i)) return;

    this.value = numChoices > 1 ? clamp(i / (numChoices - 1), 0, 1) : 0;
    this.sendValue(this.value);
  }
}

const sliderStates = new Map();
const comboBoxStates = new Map();
const nativeFunctions = new Map();

function getSliderState(name) {
  if (!sliderStates.has(name)) {
    warnIfUnregistered("__juce__sliders", "slider relay", name);
    sliderStates.set(name, new SliderState(name));
  }

  return sliderStates.get(name);
}

function getComboBoxState(name) {
  if (!comboBoxStates.has(name)) {
    warnIfUnregistered("__juce__comboBoxes", "combo-box relay", name);
    comboBoxStates.set(name, new ComboBoxState(name));
  }

  return comboBoxStates.get(name);
}

// Calls in flight, by result id; each is answered by exactly one completion event.
const pendingCalls = new Map();
let nextResultId = 1;
let completionListenerInstalled = false;

function installCompletionListener() {
  if (completionListenerInstalled) return;

  completionListenerInstalled = true;
  backend().addEventListener(COMPLETE_EVENT, (payload) => {
    if (payload === null || typeof payload !== "object") return;

    const resolve = pendingCalls.get(payload.promiseId);

    if (resolve !== undefined) {
      pendingCalls.delete(payload.promiseId);
      resolve(payload.result);
    }
  });
}

// Returns a function that sends its arguments to the native function of that name and gives a
// promise of the native side's answer.
function getNativeFunction(name) {
  if (!nativeFunctions.has(name)) {
    warnIfUnregistered("__juce__functions", "native function", name);
    installCompletionListener();

    nativeFunctions.set(name, function (...args) {
      const resultId = nextResultId++;

      return new Promise((resolve) => {
        pendingCalls.set(resultId, resolve);
        backend().emitEvent(INVOKE_EVENT, { name: name, params: args, resultId: resultId });
      });
    });
  }

  return nativeFunctions.get(name);
}

export { getSliderState, getComboBoxState, getNativeFunction };
