// Where the page's time goes: a Chromium trace of five search keystrokes in the patch browser and five
// patch switches, each split into script, style, layout, layer update (layerize, pre-paint, commit),
// paint (recording) and raster. Run it as run.mjs is run (one core, the measuring lock); the traces
// stay in TRACE_DIR (default: the temporary folder) for the browser's own trace viewer.
import { existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { closeChromium, serverBinary, startBrowser, startServer } from '../../ui/tests/browser/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const probe = readFileSync(join(here, 'probe.js'), 'utf8');
const traceDir = process.env.TRACE_DIR || tmpdir();
const categories = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-devtools.timeline.frame', 'cc'];

// Top-level events only: a style pass inside a script call counts as style, not twice.
const kinds = [
  ['script', /^(FunctionCall|EvaluateScript|TimerFire|EventDispatch|FireAnimationFrame|RunMicrotasks|MinorGC|MajorGC|ParseHTML)$/],
  ['style', /^UpdateLayoutTree$/],
  ['layout', /^Layout$/],
  ['layers', /^(Layerize|PrePaint|Commit)$/],
  ['paint', /^Paint$/],
  ['raster', /^RasterizerTaskImpl::RunOnWorkerThread$/],
];
const kindOf = (name) => kinds.find(([, pattern]) => pattern.test(name))?.[0];

export function splitTrace(file) {
  const { traceEvents } = JSON.parse(readFileSync(file, 'utf8'));
  const totals = Object.fromEntries(kinds.map(([kind]) => [kind, 0]));
  const threads = new Map();
  for (const e of traceEvents) {
    if (e.ph !== 'X') continue;
    const key = `${e.pid}:${e.tid}`;
    if (!threads.has(key)) threads.set(key, []);
    threads.get(key).push(e);
  }
  for (const events of threads.values()) {
    events.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const open = [];
    for (const e of events) {
      while (open.length && open[open.length - 1].end <= e.ts) open.pop();
      const kind = kindOf(e.name);
      if (kind && !open.some((o) => o.kind === kind)) totals[kind] += e.dur / 1000;
      open.push({ end: e.ts + (e.dur ?? 0), kind });
    }
  }
  return totals;
}

const arm = (page, kind) => page.evaluate((k) => { window.__pageBench.armed = window.__pageBench[k](); }, kind);
const armed = (page) => page.evaluate(() => window.__pageBench.armed);

async function traced(browser, page, file, body) {
  await browser.startTracing(page, { path: file, categories });
  const times = await body();
  await browser.stopTracing();
  return { times, split: splitTrace(file) };
}

async function measure() {
  const server = await startServer();
  const { page, context, stop } = await startBrowser();
  const browser = context.browser();
  try {
    for (let waited = 0; waited < 120000; waited += 250) {
      if ((await server.command('list_tampatches')).value?.length >= 2000) break;
      await new Promise((r) => setTimeout(r, 250));
    }
    await page.addInitScript(probe);
    for (let i = 0; i < 2; i++) {
      await page.goto(server.url);
      await page.evaluate(() => window.__pageBench.startUp());
    }
    await arm(page, 'listShown');
    await page.keyboard.press('F2');
    await armed(page);
    await page.locator('.pb-search').focus();
    await page.waitForTimeout(300);
    const keys = await traced(browser, page, join(traceDir, 'tamberline-keystrokes.json'), async () => {
      const times = [];
      for (const key of 'padpa') {
        await arm(page, 'keystroke');
        await page.keyboard.press(key);
        times.push(await armed(page));
        await page.waitForTimeout(100);
      }
      return times;
    });
    for (let k = 0; k < 5; k++) await page.keyboard.press('Backspace');
    await page.waitForTimeout(300);
    const switches = await traced(browser, page, join(traceDir, 'tamberline-switches.json'), async () => {
      const times = [];
      for (let i = 0; i < 5; i++) {
        const box = await page.evaluate((index) => {
          const scroller = document.querySelector('.pb-scroll');
          scroller.scrollTop = index * 26;
          scroller.dispatchEvent(new Event('scroll'));
          const r = scroller.getBoundingClientRect();
          const row = document.elementFromPoint(r.left + 120, r.top + 13)?.closest('.pb-row').getBoundingClientRect();
          return { x: row.left + 120, y: row.top + row.height / 2 };
        }, i * 3);
        await page.waitForTimeout(100);
        await arm(page, 'patchSwitch');
        await page.mouse.click(box.x, box.y);
        times.push(await armed(page));
        await page.waitForTimeout(200);
      }
      return times;
    });
    return { keys, switches };
  } finally {
    await stop();
    await closeChromium();
    await server.stop();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (!existsSync(serverBinary)) {
    console.log(`page trace: skipped, ${serverBinary} is not built`);
    process.exit(0);
  }
  const r = await measure();
  const line = (name, { times, split }) => console.log(`  ${name}: ${times.map((t) => t.toFixed(0)).join(', ')} ms; ` +
    Object.entries(split).map(([kind, ms]) => `${kind} ${ms.toFixed(0)}`).join(', ') + ' ms in all');
  console.log(`page trace in Chromium against tamberline-serve (traces in ${traceDir}):`);
  line('five search keystrokes', r.keys);
  line('five patch switches', r.switches);
}
