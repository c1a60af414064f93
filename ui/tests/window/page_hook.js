// Runs inside the real window's page (test builds of the program only) and reports what it sees:
// once when the page has started, then its state five times a second.
(async () => {
  const channel = window.webkit.messageHandlers.tamberline_test;
  const report = (check, value) => channel.postMessage(JSON.stringify({ check, value }));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  for (let waited = 0; waited < 60000 && performance.getEntriesByName('startUp').length === 0; waited += 50) await sleep(50);
  await document.fonts.ready;
  report('page', {
    keys: document.querySelectorAll('.keyboard-wrap .kb-key').length,
    range: document.querySelector('.kb-range')?.textContent ?? null,
    buttons: [...document.querySelectorAll('.titlebar-actions .btn .btn-text')].map((b) => b.textContent),
    zoom: document.querySelector('.zoom-pct')?.textContent ?? null,
    webviewZoom: typeof window.__TAMBERLINE_SHELL__?.webview?.setZoom,
  });
  // Start-up figures on the page's clock, turned into wall-clock times for the test.
  const at = (entry) => (entry ? Math.round(performance.timeOrigin + entry.startTime + (entry.duration ?? 0)) : null);
  report('timing', {
    firstCommand: at(performance.getEntriesByName('first-command')[0]),
    built: at(performance.getEntriesByName('startUp-visible')[0]),
    painted: at(performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint')),
  });
  setInterval(() => report('state', {
    focused: document.hasFocus(),
    zoom: document.querySelector('.zoom-pct')?.textContent ?? null,
    style: document.documentElement.style.zoom,
    lit: [...document.querySelectorAll('.kb-key.on')].map((k) => Number(k.dataset.note)),
  }), 200);
})();
