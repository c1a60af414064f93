// Runs inside the real window's page for the dialog stress test (test builds only): reports each page
// load, then ten times a second the open dialogs and where the two browser buttons are.
(async () => {
  const channel = window.webkit.messageHandlers.tamberline_test;
  const report = (check, value) => channel.postMessage(JSON.stringify({ check, value }));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  for (let waited = 0; waited < 60000 && performance.getEntriesByName('startUp').length === 0; waited += 50) await sleep(50);
  report('page', { at: Date.now() });
  // A button the test clicks is brought into view first; its centre is given in the page's pixels.
  const centre = (selector) => {
    const element = document.querySelector(selector);
    if (!element) return null;
    let r = element.getBoundingClientRect();
    if (r.top < 0 || r.bottom > innerHeight || r.left < 0 || r.right > innerWidth) {
      element.scrollIntoView({ block: 'center', inline: 'center' });
      r = element.getBoundingClientRect();
    }
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  };
  setInterval(() => {
    const open = document.querySelectorAll('.modal-overlay').length > 0;
    report('state', {
      at: Date.now(),
      focused: document.hasFocus(),
      dialogs: [...document.querySelectorAll('.modal-overlay .modal-title')].map((t) => t.textContent),
      busy: document.querySelector('.busy-overlay') !== null,
      wavetables: open ? null : centre('.osc-row[data-osc="1"] .osc-wv.wt'),
      sequences: open ? null : centre('.seq-browse'),
    });
  }, 100);
})();
