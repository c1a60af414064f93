// The real program window under a private X server: the page with its keyboard, real keys, a screenshot.
// Exit 77 (skipped) while the program is not built; the page's test script needs a test build.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, chmodSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const program = process.env.TAMBERLINE_PROGRAM || resolve(here, '../../../build/debug/tamberline');
const outDir = process.env.TAMBERLINE_TEST_OUT || resolve(here, '../../../build/ui-window');
if (!existsSync(program)) {
  console.log(`skipped: ${program} is not built yet`);
  process.exit(77);
}
for (const tool of ['Xvfb', 'xdotool', 'import']) {
  if (spawnSync('which', [tool]).status !== 0) {
    console.log(`skipped: ${tool} is not installed`);
    process.exit(77);
  }
}

// The share of near-white pixels of a binary PPM picture: the piano's white keys, as nothing else is that bright.
function whiteShare(path) {
  if (!existsSync(path)) return 0;
  const data = readFileSync(path);
  const fields = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(data[at]))) at++;
    let end = at;
    while (!/\s/.test(String.fromCharCode(data[end]))) end++;
    fields.push(data.subarray(at, end).toString());
    at = end;
  }
  const pixels = data.subarray(at + 1);
  let bright = 0;
  for (let i = 0; i + 2 < pixels.length; i += 3) if (pixels[i] > 195 && pixels[i + 1] > 195 && pixels[i + 2] > 195) bright++;
  return bright / (pixels.length / 3);
}

const failures = [];
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function startX() {
  return new Promise((resolveDisplay, reject) => {
    const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 20000);
    x.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolveDisplay({ process: x, display: `:${text.trim()}` });
      }
    });
    x.once('exit', () => reject(new Error('Xvfb exited')));
  });
}

const root = mkdtempSync(join(tmpdir(), 'tamberline-window-'));
const home = Object.fromEntries(['data', 'xdg-data', 'xdg-config', 'xdg-cache', 'runtime'].map((name) => {
  const path = join(root, name);
  mkdirSync(path);
  return [name, path];
}));
chmodSync(home.runtime, 0o700);
const reportFile = join(root, 'report.txt');
// A server that announced its display but does not answer (it can die under load) is replaced.
async function startAnsweringX() {
  for (let attempt = 0; attempt < 3; attempt++) {
    const server = await startX();
    for (let waited = 0; waited < 10000; waited += 250) {
      if (spawnSync('xdpyinfo', [], { env: { ...process.env, DISPLAY: server.display }, stdio: 'ignore', timeout: 5000 }).status === 0) return server;
      await sleep(250);
    }
    server.process.kill('SIGKILL');
  }
  throw new Error('Xvfb does not answer on its display');
}
const x = await startAnsweringX();
const env = {
  ...process.env, DISPLAY: x.display, WAYLAND_DISPLAY: '', HOME: root, TAMBERLINE_DATA_DIR: home.data,
  XDG_DATA_HOME: home['xdg-data'], XDG_CONFIG_HOME: home['xdg-config'], XDG_CACHE_HOME: home['xdg-cache'], XDG_RUNTIME_DIR: home.runtime,
  PULSE_SERVER: `unix:${home.runtime}/none`, ASAN_OPTIONS: 'detect_leaks=0',
  TAMBERLINE_TEST_SCRIPT: join(here, 'page_hook.js'), TAMBERLINE_TEST_REPORT: reportFile,
};
const run = (...args) => spawnSync(args[0], args.slice(1), { env, encoding: 'utf8', timeout: 30000 });
const report = () => {
  const checks = {};
  if (!existsSync(reportFile)) return checks;
  for (const line of readFileSync(reportFile, 'utf8').split('\n')) {
    if (!line.startsWith('{')) continue;
    const entry = JSON.parse(line);
    checks[entry.check] = entry.value;
  }
  return checks;
};
async function waitFor(name, ms) {
  for (let waited = 0; waited < ms; waited += 100) {
    if (name in report()) return report()[name];
    await sleep(100);
  }
  return undefined;
}

// The newest state the page reported that passes the test, waiting at most ms for one.
async function waitUntil(test, ms) {
  let state = report().state;
  for (let waited = 0; waited < ms && !(state && test(state)); waited += 100) {
    await sleep(100);
    state = report().state;
  }
  return state;
}

// The program's state in words, for a failure report.
const describeExit = (child) => {
  if (child.exitCode !== null) return `exit status ${child.exitCode}`;
  if (child.signalCode !== null) return `killed by signal ${child.signalCode}`;
  return 'still running';
};
const noWindow = new Error('the window never showed');

let app = null;
const stderr = [];
try {
  // Own process group, so the web view's helper processes go down with the program.
  app = spawn(program, [], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  app.stderr.on('data', (chunk) => stderr.push(String(chunk)));
  const exited = new Promise((r) => app.once('exit', r));
  const started = Date.now();
  // A loaded machine may take minutes to map the window of a sanitised build: look again until
  // it shows, the program ends or the time is up.
  let window = '';
  while (!window && app.exitCode === null && app.signalCode === null && Date.now() - started < 180000) {
    window = (run('xdotool', 'search', '--onlyvisible', '--name', '^Tamberline$').stdout ?? '').trim().split('\n')[0];
    if (!window) await Promise.race([sleep(250), exited]);
  }
  const shown = Date.now();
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
  const ppm = join(root, 'window.ppm');
  const geometry = run('xdotool', 'getwindowgeometry', '--shell', window).stdout;
  const value = (key) => Number(new RegExp(`${key}=(\\d+)`).exec(geometry)?.[1] ?? 0);
  const crop = `${value('WIDTH')}x${value('HEIGHT')}+${value('X')}+${value('Y')}`;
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
} catch (error) {
  if (error !== noWindow) throw error;
} finally {
  if (app && failures.length) {
    // Wait a moment for the last words of a program that is ending.
    await sleep(200);
    console.log(`the program was ${describeExit(app)} when the test failed; its standard error:\n${stderr.join('').slice(-8000) || '(empty)'}`);
  }
  if (app && app.exitCode === null) {
    const exited = new Promise((r) => app.once('exit', r));
    app.kill('SIGTERM');
    await Promise.race([exited, sleep(10000)]);
    if (app.exitCode === null) app.kill('SIGKILL');
  }
  if (app) {
    try { process.kill(-app.pid, 'SIGKILL'); } catch { /* group already gone */ }
  }
  x.process.kill('SIGTERM');
  // A helper process may still be flushing its shader cache for a moment.
  rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
console.log(failures.length ? `FAILED: ${failures.length} checks` : 'passed');
process.exit(failures.length ? 1 : 0);
