// The real program window under a private X server: the page with its keyboard, real keys, a screenshot.
// Exit 77 (skipped) while the program is not built; the page's test script needs a test build.
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checks, outDir, skipUnlessReady, sleep, startWindow, whiteShare, windowGeometry } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
skipUnlessReady();
const { failures, check } = checks();
const noWindow = new Error('the window never showed');

const session = await startWindow(join(here, 'page_hook.js'));
const { window, started, shown, run, report, waitFor, waitUntil } = session;
try {
  check(Boolean(window), 'the window "Tamberline" opens');
  if (!window) throw noWindow;
  const page = (await waitFor('page', 90000)) ?? {};
  check(page.keys !== undefined, 'the page starts up in the window');
  console.log(`page started ${Date.now() - started} ms after the program`);
  check(page.keys === 78 && page.range === 'C2 \u2013 C8 \u00b7 78 keys', `the keyboard shows 78 keys from C2 to C8 (${JSON.stringify(page)})`);
  check(page.buttons?.[0] === 'Keyboard' && page.zoom === '100%', 'the title bar starts with Keyboard and the zoom at 100%');
  check(page.webviewZoom === 'function', 'the shell offers the web view zoom, which its capability list refuses');

  // The web view paints through its own surface, some time after the page is built: only the screen shows it.
  mkdirSync(outDir, { recursive: true });
  const shot = join(outDir, 'window-1200x1000.png');
  const ppm = join(session.root, 'window.ppm');
  const place = windowGeometry(run, window);
  const crop = `${place.width}x${place.height}+${place.x}+${place.y}`;
  let white = 0;
  let keysOnScreen = null;
  for (let tries = 0; tries < 60 && white < 0.04; tries++) {
    if (tries) await sleep(500);
    run('import', '-window', 'root', '-crop', crop, '-depth', '8', ppm);
    white = whiteShare(ppm);
    if (white >= 0.04) keysOnScreen = Date.now();
  }
  run('import', '-window', 'root', '-crop', crop, shot);
  console.log(`screenshot ${shot} (${crop}), ${(white * 100).toFixed(1)} % near-white pixels`);
  const timing = (await waitFor('timing', 5000)) ?? {};
  const since = (t) => (typeof t === 'number' ? `${((t - started) / 1000).toFixed(2)} s` : 'unknown');
  console.log(`start-up: window shown ${since(shown)}, first command answered ${since(timing.firstCommand)}, ` +
    `page built ${since(timing.built)}, painted ${since(timing.painted)}, keys on screen ${since(keysOnScreen)}`);
  check(white >= 0.04, 'the screenshot shows the white keys of the piano');

  // A click on an empty part of the page gives the web view the keyboard focus.
  let state = report().state;
  for (let tries = 0; tries < 10 && !state?.focused; tries++) {
    run('xdotool', 'mousemove', '--window', window, '800', '760', 'click', '1');
    state = await waitUntil((s) => s.focused, 2000);
  }
  check(state?.focused === true, 'a click gives the page the keyboard focus');
  run('xdotool', 'key', '--clearmodifiers', 'ctrl+plus');
  state = await waitUntil((s) => s.zoom !== '100%', 15000);
  check(state?.zoom === '110%' && state?.style === '1.1', `Ctrl and + zooms to 110% by the page's own zoom (${JSON.stringify(state)})`);
  run('xdotool', 'keydown', 'a');
  state = await waitUntil((s) => s.lit.length > 0, 15000);
  check(JSON.stringify(state?.lit) === '[36]', `the computer key A lights note 36 (${JSON.stringify(state?.lit)})`);
  run('xdotool', 'keyup', 'a');
  run('xdotool', 'key', '--clearmodifiers', 'ctrl+0');
  state = await waitUntil((s) => s.lit.length === 0 && s.zoom === '100%', 15000);
  check(state?.lit.length === 0 && state?.zoom === '100%' && state?.style === '', 'releasing A darkens the key and Ctrl and 0 resets the zoom');
  check(!session.stderr.join('').includes("the page's web process ended"), 'the web process never ended');
} catch (error) {
  if (error !== noWindow) throw error;
} finally {
  await session.stop(failures.length > 0);
}
console.log(failures.length ? `FAILED: ${failures.length} checks` : 'passed');
process.exit(failures.length ? 1 : 0);
