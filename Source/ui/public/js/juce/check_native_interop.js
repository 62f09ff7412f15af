// Sets up window.__JUCE__.backend, the page's end of the native bridge.
//
// Inside the plug-in, the browser component injects a script at document start that defines
// window.__JUCE__.postMessage (one JSON text to the native side) and
// window.__JUCE__.initialisationData. This script builds the event backend on top of it:
//
//   backend.addEventListener(eventId, fn)  -> token; fn receives each decoded payload
//   backend.removeEventListener(token)
//   backend.emitEvent(eventId, payload)    -> posts {eventId, payload} to the native side
//   backend.dispatchNativeEvent(eventId, jsonText)
//                                          -> called by the native side to deliver one event
//
// Opened outside the plug-in (no native side), it warns once and installs a placeholder backend
// with the same functions, so the page still starts; nothing it emits goes anywhere.

function createBackend(post) {
  const listeners = new Map();
  let nextListenerId = 1;

  return {
    addEventListener(eventId, fn) {
      if (!listeners.has(eventId)) listeners.set(eventId, new Map());

      const id = nextListenerId++;
      listeners.get(eventId).set(id, fn);
      return [eventId, id];
    },

    removeEventListener(token) {
      if (!Array.isArray(token)) return;

      const forEvent = listeners.get(token[0]);

      if (forEvent !== undefined) {
        forEvent.delete(token[1]);
        if (forEvent.size === 0) listeners.delete(token[0]);
      }
    },

    emitEvent(eventId, payload) {
      post(JSON.stringify({ eventId: String(eventId), payload: payload === undefined ? null : payload }));
    },

    dispatchNativeEvent(eventId, jsonText) {
      let payload;

      try {
        payload = jsonText === undefined || jsonText === "" ? undefined : JSON.parse(jsonText);
      } catch (error) {
        console.error("Dropped a native event with unreadable data:", eventId, error);
        return;
      }

      const forEvent = listeners.get(eventId);

      if (forEvent === undefined) return;

      // A listener added or removed by another listener takes effect from the next event.
      for (const fn of Array.from(forEvent.values())) {
        try {
          fn(payload);
        } catch (error) {
          console.error("A listener of the native event", eventId, "failed:", error);
        }
      }
    },
  };
}

function installBackend() {
  const juce = (window.__JUCE__ = window.__JUCE__ || {});

  if (juce.backend !== undefined) return;

  if (typeof juce.postMessage === "function") {
    juce.backend = createBackend((text) => juce.postMessage(text));
    return;
  }

  console.warn(
    "The native side of the page bridge is not available: the page runs outside the plug-in. " +
      "A placeholder bridge is installed; no values or events will reach the page."
  );

  juce.initialisationData = juce.initialisationData || {};
  juce.backend = createBackend(() => {});
}

installBackend();
