// A worker of the test page: it fetches the address it is given and reports what happened.
self.onmessage = async (event) => {
  try {
    const response = await fetch(event.data);
    self.postMessage({ ok: true, status: response.status, text: await response.text() });
  } catch (error) {
    self.postMessage({ ok: false, error: String(error) });
  }
};
