// Runs inside the real window's page (test builds of the program only) and reports what it sees.
(async () => {
  const channel = window.webkit.messageHandlers.tamberline_test;
  const report = (check, value) => channel.postMessage(JSON.stringify({ check, value }));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const until = async (test, ms) => {
    for (let waited = 0; waited < ms && !test(); waited += 50) await sleep(50);
    return test();
  };
  const started = await until(() => performance.getEntriesByName('startUp').length > 0, 30000);
  report('started', started);
  await document.fonts.ready;
  report('page', {
    keys: document.querySelectorAll('.keyboard-wrap .kb-key').length,
    range: document.querySelector('.kb-range')?.textContent ?? null,
    buttons: [...document.querySelectorAll('.titlebar-actions .btn .btn-text')].map((b) => b.textContent),
    zoom: document.querySelector('.zoom-pct')?.textContent ?? null,
  });
  report('ready for keys', true);

  // The test presses Ctrl and + on the real keyboard: the web view's own zoom is refused, so the page zooms itself.
  const zoomed = await until(() => document.querySelector('.zoom-pct')?.textContent === '110%', 20000);
  report('zoom after Ctrl and +', { zoomed, style: document.documentElement.style.zoom });
  // Then A on the real keyboard lights the note's key.
  const lit = await until(() => document.querySelector('.kb-key[data-note="36"]')?.classList.contains('on'), 20000);
  report('key A lights note 36', lit);
  const reset = await until(() => document.querySelector('.zoom-pct')?.textContent === '100%' && !document.querySelector('.kb-key.on'), 20000);
  report('released and zoom reset', reset);
  report('done', true);
})();
