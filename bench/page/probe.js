// Timing probes that run inside the page (in Chromium, and in the real window of a test build): each
// figure runs from the input event's own time stamp to the first frame after the page has done its work.
(() => {
  if (window.__pageBench) return;
  const lastInput = { pointerdown: 0, keydown: 0 };
  // The event's own time stamp where it is on the page's clock (Chromium), else the time it is dispatched.
  const stamp = (event) => {
    const now = performance.now();
    return event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
  };
  for (const type of Object.keys(lastInput)) addEventListener(type, (event) => (lastInput[type] = stamp(event)), true);
  // A frame is drawn after the next animation frame's callbacks; a task queued there runs once it is out.
  const afterPaint = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const nextMeasure = (name, since) => new Promise((resolve) => {
    const found = () => performance.getEntriesByName(name).find((e) => e.startTime >= since);
    if (found()) return resolve();
    const observer = new PerformanceObserver(() => {
      if (!found()) return;
      observer.disconnect();
      resolve();
    });
    observer.observe({ type: 'measure' });
  });
  const until = async (test) => {
    const end = performance.now() + 30000;
    while (!test()) {
      if (performance.now() > end) throw new Error('the page did not get there within 30 s');
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
  };
  window.__pageBench = {
    // The page's start-up: from the document's start to the first frame after the page was built.
    async startUp() {
      await until(() => performance.getEntriesByName('startUp-visible').length > 0);
      await afterPaint();
      return performance.now();
    },
    // Armed before a click on a patch row: resolves with the ms from the press to the first frame after the
    // back end's answer to set_all was taken, the new patch shown.
    patchSwitch() {
      const since = performance.now();
      return nextMeasure('patchLoaded', since).then(afterPaint).then(() => performance.now() - lastInput.pointerdown);
    },
    // Armed before F2: the press to the first frame that shows rows of the list.
    listShown() {
      return until(() => document.querySelector('.modal-patches .pb-row')).then(afterPaint).then(() => performance.now() - lastInput.keydown);
    },
    // Armed before a keystroke in a text field: the press to the frame after the field's own handlers ran.
    keystroke() {
      return new Promise((resolve) => document.addEventListener('input', resolve, { once: true }))
        .then(afterPaint).then(() => performance.now() - lastInput.keydown);
    },
  };
})();
