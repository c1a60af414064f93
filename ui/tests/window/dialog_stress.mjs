// Opens and closes every dialog of the real window again and again, with real keys and clicks, while the
// rest of the suite runs beside it: the page's web process must never end and the page never reload.
// Exit 77 (skipped) while the program is not built; the page's test script needs a test build.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checks, skipUnlessReady, startWindow } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
skipUnlessReady();
const { failures, check } = checks();
const rounds = Number(process.env.TAMBERLINE_STRESS_ROUNDS) || 15;
const ended = "the page's web process ended";

const session = await startWindow(join(here, 'dialog_stress_hook.js'));
const { window, run, lines, waitFor, waitUntil } = session;
const pageLoads = () => lines().filter((entry) => entry.check === 'page').length;
const dialogs = [
  { name: 'F1', open: { key: 'F1' }, title: 'Save patch' },
  { name: 'F2', open: { key: 'F2' }, title: 'Patch Browser' },
  { name: 'F3', open: { key: 'F3' }, title: 'Settings' },
  { name: 'F4', open: { key: 'F4' }, title: 'About Tamberline' },
  { name: 'F10', open: { key: 'F10' }, title: 'Skins' },
  { name: 'the wavetable browser', open: { click: 'wavetables' }, title: 'Wavetables \u2014 OSC 1' },
  { name: 'the sequence browser', open: { click: 'sequences' }, title: 'Sequences' },
];
const openTimes = new Map(dialogs.map((d) => [d.name, []]));
try {
  check(Boolean(window), 'the window "Tamberline" opens');
  if (!window) throw new Error('the window never showed');
  check((await waitFor('page', 120000)) !== undefined, 'the page starts up in the window');
  let state = await waitUntil((s) => s.wavetables && s.sequences, 20000);
  for (let tries = 0; tries < 10 && !state?.focused; tries++) {
    run('xdotool', 'mousemove', '--window', window, '600', '15', 'click', '1');
    state = await waitUntil((s) => s.focused, 2000);
  }
  check(state?.focused === true, 'a click gives the page the keyboard focus');
  let shut = 0;
  let stuck = 0;
  for (let round = 0; round < rounds && stuck < 3; round++) {
    for (const dialog of dialogs) {
      const before = Date.now();
      if (dialog.open.key) run('xdotool', 'key', '--clearmodifiers', dialog.open.key);
      else {
        const at = (await waitUntil((s) => s[dialog.open.click], 5000))?.[dialog.open.click];
        if (at) run('xdotool', 'mousemove', '--window', window, String(at.x), String(at.y), 'click', '1');
      }
      const shown = await waitUntil((s) => s.dialogs.length === 1 && s.dialogs[0] === dialog.title && !s.busy && s.at > before, 30000);
      if (!shown || shown.dialogs[0] !== dialog.title) {
        stuck++;
        console.log(`round ${round + 1}: ${dialog.name} did not open (${JSON.stringify(shown)})`);
      } else openTimes.get(dialog.name).push(shown.at - before);
      run('xdotool', 'key', '--clearmodifiers', 'Escape');
      const closed = await waitUntil((s) => s.dialogs.length === 0 && s.at > before, 15000);
      if (closed?.dialogs.length === 0) shut++;
      else run('xdotool', 'key', '--clearmodifiers', 'Escape');
    }
  }
  check(stuck === 0, `every dialog opened each time (${stuck} did not)`);
  check(shut === rounds * dialogs.length, `every dialog closed with Escape each time: ${shut} of ${rounds * dialogs.length}`);
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)] ?? NaN;
  console.log(`opened to shown, median ms (including the report's 100 ms tick): ${dialogs.map((d) => `${d.name} ${median(openTimes.get(d.name))}`).join(', ')}`);
  const endings = session.stderr.join('').split(ended).length - 1;
  check(endings === 0 && pageLoads() === 1, `the web process never ended (${endings} ends, ${pageLoads()} page loads)`);
} catch (error) {
  check(false, String(error?.stack ?? error));
} finally {
  await session.stop(failures.length > 0);
}
console.log(failures.length ? `FAILED: ${failures.length} checks` : 'passed');
process.exit(failures.length ? 1 : 0);
