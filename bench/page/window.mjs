// The same figures in the real window under Xvfb, taken with real keys and clicks (xdotool): start-up
// (window shown to page painted), F2, keystrokes and patch switches. The probes run in the page through
// the test hooks: a test build, or the release build's tamberline-probed.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { sleep, startWindow } from '../../ui/tests/window/harness.mjs';
import { summary } from './run.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const switches = 20;
// Starts after the first, which installs the factory bank: the start a user meets every day.
const everydayStarts = 4;

// The page's reports of one start of the program on the folders of `home`.
async function startProgram(program, hook, home) {
  const folders = Object.fromEntries(['data', 'xdg-data', 'xdg-config', 'xdg-cache'].map((name) => {
    mkdirSync(join(home, name), { recursive: true });
    return [name, join(home, name)];
  }));
  const session = await startWindow(hook, {
    TAMBERLINE_DATA_DIR: folders.data, XDG_DATA_HOME: folders['xdg-data'], XDG_CONFIG_HOME: folders['xdg-config'], XDG_CACHE_HOME: folders['xdg-cache'],
  }, program);
  if (!session.window) {
    await session.stop(true);
    throw new Error('the window never showed');
  }
  // The window shown to the first frame after the page was built; null when the page has no probes.
  session.painted = async () => {
    for (let waited = 0; waited < 60000; waited += 100) {
      const painted = session.lines().find((e) => e.check === 'painted')?.value;
      if (painted !== undefined) return painted - session.shown;
      if (waited >= 20000 && !session.lines().some((e) => e.check === 'state')) return null;
      await sleep(100);
    }
    return null;
  };
  return session;
}

export async function measureWindow(program) {
  const hook = join(resolve(here, '../../build'), 'page-bench-window-hook.js');
  writeFileSync(hook, readFileSync(join(here, 'probe.js'), 'utf8') + readFileSync(join(here, 'window_hook.js'), 'utf8'));
  const home = mkdtempSync(join(tmpdir(), 'tamberline-window-bench-'));
  try {
    // The first start installs the factory bank beside the page's start; the program ends once it is in.
    const first = await startProgram(program, hook, home);
    let firstStart;
    try {
      firstStart = await first.painted();
      if (firstStart === null) throw new Error('the page reports nothing: the program has no test hooks');
      const factory = join(home, 'data', 'patches', 'factory');
      for (let waited = 0; waited < 180000 && !existsSync(join(factory, 'bank-version.txt')); waited += 250) await sleep(250);
    } finally {
      await first.stop(false);
    }
    const startUps = [];
    for (let i = 0; i < everydayStarts - 1; i++) {
      const session = await startProgram(program, hook, home);
      try {
        const painted = await session.painted();
        if (painted !== null) startUps.push(painted);
        await sleep(1500);
      } finally {
        await session.stop(false);
      }
    }
    const session = await startProgram(program, hook, home);
    try {
      const painted = await session.painted();
      if (painted !== null) startUps.push(painted);
      return { firstStart: [firstStart], startUp: startUps, ...(await interact(session)) };
    } finally {
      await session.stop(false);
    }
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

// F2, keystrokes and patch switches in a started window; the first F2 of the start is among them.
async function interact(session) {
  const { window, run, lines, waitUntil } = session;
  const figures = (name) => lines().filter((e) => e.check === 'figure' && e.value.name === name).map((e) => e.value.value);
  const waitFigures = async (name, n) => {
    for (let waited = 0; waited < 8000 && figures(name).length < n; waited += 50) await sleep(50);
  };
  const key = (k) => run('xdotool', 'key', '--clearmodifiers', k);
  let state = await waitUntil((s) => s.at, 20000);
  for (let tries = 0; tries < 10 && !state?.focused; tries++) {
    run('xdotool', 'mousemove', '--window', window, '600', '15', 'click', '1');
    state = await waitUntil((s) => s.focused, 2000);
  }
  // The first F2 of the start comes first, as a user's does.
  const listShown = [];
  for (let i = 0; i < 3; i++) {
    key('F2');
    await waitFigures('listShown', i + 1);
    await waitUntil((s) => s.field, 5000);
    for (const k of 'pad') { key(k); await sleep(200); }
    for (let b = 0; b < 3; b++) { key('BackSpace'); await sleep(100); }
    key('Escape');
    await waitUntil((s) => !s.dialog, 10000);
    await sleep(300);
  }
  listShown.push(...figures('listShown'));
  key('F1');
  const field = (await waitUntil((s) => s.dialog && s.input, 20000))?.input;
  await sleep(500);
  if (field) run('xdotool', 'mousemove', '--window', window, String(field.x), String(field.y), 'click', '1');
  await waitUntil((s) => s.field, 5000);
  for (const k of 'padpadpad') { key(k); await sleep(150); }
  key('Escape');
  await waitUntil((s) => !s.dialog, 10000);
  key('F2');
  const rows = (await waitUntil((s) => s.rows, 10000))?.rows;
  // Each click waits for its patch to be shown: a click during a load makes the earlier load give way.
  for (let i = 0; rows && i < switches; i++) {
    const before = figures('switch').length;
    run('xdotool', 'mousemove', '--window', window, String(rows.x), String(rows.y + 26 * (1 + (i % 12))), 'click', '1');
    await waitFigures('switch', before + 1);
    await sleep(300);
  }
  return { listShown, firstListShown: listShown.slice(0, 1), searchKeys: figures('searchKey'), plainKeys: figures('plainKey'), switchTimes: figures('switch') };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const program = process.argv[2] ?? resolve(here, '../../build/release/tamberline-probed');
  if (!existsSync(program)) {
    console.log(`page speed in the window: skipped, ${program} is not built`);
    process.exit(0);
  }
  const r = await measureWindow(program);
  const line = (what, list) => console.log(`  ${what}: ${list.length ? summary(list) : 'not taken'}`);
  console.log(`page speed in the real window under Xvfb (${program}):`);
  line('first start (the factory bank installed beside it), window shown to page painted', r.firstStart);
  line('start-up, window shown to page painted', r.startUp);
  line('patch switch, click to the new patch shown and sent', r.switchTimes);
  line('F2 to the patch list shown', r.listShown);
  line('the start\'s first F2 to the patch list shown', r.firstListShown);
  line('search keystroke to the list repainted', r.searchKeys);
  line('keystroke in an empty text field (the save dialog\'s name)', r.plainKeys);
}
