// The same figures in the real window under Xvfb, taken with real keys and clicks (xdotool): start-up
// (window shown to page painted), F2, keystrokes and patch switches. The page's figures need a test
// build, whose hooks run the probes in the page; the release build gives only the start-up.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { sleep, startWindow } from '../../ui/tests/window/harness.mjs';
import { summary } from './run.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const switches = 20;

export async function measureWindow(program) {
  process.env.TAMBERLINE_PROGRAM = program;
  const hook = join(resolve(here, '../../build'), 'page-bench-window-hook.js');
  writeFileSync(hook, readFileSync(join(here, 'probe.js'), 'utf8') + readFileSync(join(here, 'window_hook.js'), 'utf8'));
  const session = await startWindow(hook);
  const { window, run, lines, waitUntil } = session;
  const figures = (name) => lines().filter((e) => e.check === 'figure' && e.value.name === name).map((e) => e.value.value);
  const waitFigures = async (name, n) => {
    for (let waited = 0; waited < 8000 && figures(name).length < n; waited += 50) await sleep(50);
  };
  try {
    if (!window) throw new Error('the window never showed');
    const key = (k) => run('xdotool', 'key', '--clearmodifiers', k);
    let painted = null;
    for (let waited = 0; waited < 120000 && painted === null; waited += 100) {
      painted = lines().find((e) => e.check === 'painted')?.value ?? null;
      await sleep(100);
    }
    const result = { startUp: painted === null ? [] : [painted - session.shown] };
    let state = await waitUntil((s) => s.at, 20000);
    for (let tries = 0; tries < 10 && !state?.focused; tries++) {
      run('xdotool', 'mousemove', '--window', window, '600', '15', 'click', '1');
      state = await waitUntil((s) => s.focused, 2000);
    }
    key('F1');
    const field = (await waitUntil((s) => s.dialog && s.input, 20000))?.input;
    await sleep(500);
    if (field) run('xdotool', 'mousemove', '--window', window, String(field.x), String(field.y), 'click', '1');
    await waitUntil((s) => s.field, 5000);
    for (const k of 'padpadpad') { key(k); await sleep(150); }
    key('Escape');
    await waitUntil((s) => !s.dialog, 10000);
    for (let i = 0; i < 3; i++) {
      key('F2');
      await waitFigures('listShown', i + 1);
      await waitUntil((s) => s.field, 5000);
      for (const k of 'pad') { key(k); await sleep(200); }
      for (let b = 0; b < 3; b++) { key('BackSpace'); await sleep(100); }
      if (i < 2) { key('Escape'); await waitUntil((s) => !s.dialog, 10000); await sleep(300); }
    }
    const rows = (await waitUntil((s) => s.rows, 10000))?.rows;
    // Each click waits for its patch to be shown: a click during a load makes the earlier load give way.
    for (let i = 0; rows && i < switches; i++) {
      const before = figures('switch').length;
      run('xdotool', 'mousemove', '--window', window, String(rows.x), String(rows.y + 26 * (1 + (i % 12))), 'click', '1');
      await waitFigures('switch', before + 1);
      await sleep(300);
    }
    return { ...result, listShown: figures('listShown'), searchKeys: figures('searchKey'), plainKeys: figures('plainKey'), switchTimes: figures('switch') };
  } finally {
    await session.stop(false);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const program = process.argv[2] ?? resolve(here, '../../build/debug/tamberline');
  if (!existsSync(program)) {
    console.log(`page speed in the window: skipped, ${program} is not built`);
    process.exit(0);
  }
  const r = await measureWindow(program);
  const line = (what, list) => console.log(`  ${what}: ${list.length ? summary(list) : 'not taken'}`);
  console.log(`page speed in the real window under Xvfb (${program}):`);
  line('start-up, window shown to page painted', r.startUp);
  line('patch switch, click to the new patch shown and sent', r.switchTimes);
  line('F2 to the patch list shown', r.listShown);
  line('search keystroke to the list repainted', r.searchKeys);
  line('keystroke in an empty text field (the save dialog\'s name)', r.plainKeys);
}
