// Runs in the real window's page (test builds only) beside probe.js: arms a probe at each input the
// benchmark gives with real keys and clicks, and reports the figure; reports where the rows are.
(async () => {
  const channel = window.webkit.messageHandlers.tamberline_test;
  const report = (check, value) => channel.postMessage(JSON.stringify({ check, value }));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  for (let waited = 0; waited < 60000 && !window.__pageBench; waited += 50) await sleep(50);
  const bench = window.__pageBench;
  bench.startUp().then((painted) => report('painted', Math.round(performance.timeOrigin + painted)));
  const send = (name, probe) => probe.then((value) => report('figure', { name, value }), () => {});
  addEventListener('keydown', (event) => {
    const target = event.target;
    if (event.key === 'F2' && !document.querySelector('.modal-overlay')) send('listShown', bench.listShown());
    else if (target instanceof HTMLInputElement && target.classList.contains('pb-search')) send('searchKey', bench.keystroke());
    else if (target instanceof HTMLInputElement && target.closest('.modal')) send('plainKey', bench.keystroke());
  }, true);
  addEventListener('pointerdown', (event) => {
    if (event.target instanceof Element && event.target.closest('.pb-row') && !event.target.closest('button')) send('switch', bench.patchSwitch());
  }, true);
  setInterval(() => {
    const scroller = document.querySelector('.pb-scroll');
    const input = document.querySelector('.modal input')?.getBoundingClientRect();
    const r = scroller?.getBoundingClientRect();
    report('state', {
      at: Date.now(), focused: document.hasFocus(),
      dialog: document.querySelector('.modal-overlay .modal-title')?.textContent ?? null,
      rows: r ? { x: Math.round(r.left + 120), y: Math.round(r.top + 13), scroll: scroller.scrollTop } : null,
      field: document.activeElement instanceof HTMLInputElement,
      input: input ? { x: Math.round(input.left + input.width / 2), y: Math.round(input.top + input.height / 2) } : null,
    });
  }, 50);
})();
