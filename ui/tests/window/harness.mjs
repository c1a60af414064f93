// The real program window under a private X server, for the window tests: starts the server and the
// program (a test build, whose hooks run a script in the page and write its reports to a file).
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const program = process.env.TAMBERLINE_PROGRAM || resolve(here, '../../../build/debug/tamberline');
export const outDir = process.env.TAMBERLINE_TEST_OUT || resolve(here, '../../../build/ui-window');
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Exit 77 (skipped) while the program is not built or a tool is missing.
export function skipUnlessReady() {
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
}

export function checks() {
  const failures = [];
  const check = (ok, what) => {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) failures.push(what);
  };
  return { failures, check };
}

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

// The program's state in words, for a failure report.
export const describeExit = (child) => {
  if (child.exitCode !== null) return `exit status ${child.exitCode}`;
  if (child.signalCode !== null) return `killed by signal ${child.signalCode}`;
  return 'still running';
};

// Starts X and the program (by default the one named above) with the page script `hook`; `window` is
// the X window id once it shows ('' if never).
export async function startWindow(hook, extraEnv = {}, executable = program) {
  const root = mkdtempSync(join(tmpdir(), 'tamberline-window-'));
  const home = Object.fromEntries(['data', 'xdg-data', 'xdg-config', 'xdg-cache', 'runtime'].map((name) => {
    const path = join(root, name);
    mkdirSync(path);
    return [name, path];
  }));
  chmodSync(home.runtime, 0o700);
  const reportFile = join(root, 'report.txt');
  const x = await startAnsweringX();
  const env = {
    ...process.env, DISPLAY: x.display, WAYLAND_DISPLAY: '', HOME: root, TAMBERLINE_DATA_DIR: home.data,
    XDG_DATA_HOME: home['xdg-data'], XDG_CONFIG_HOME: home['xdg-config'], XDG_CACHE_HOME: home['xdg-cache'], XDG_RUNTIME_DIR: home.runtime,
    PULSE_SERVER: `unix:${home.runtime}/none`, ASAN_OPTIONS: 'detect_leaks=0',
    TAMBERLINE_TEST_SCRIPT: hook, TAMBERLINE_TEST_REPORT: reportFile, ...extraEnv,
  };
  const run = (...args) => spawnSync(args[0], args.slice(1), { env, encoding: 'utf8', timeout: 30000 });
  // Every line the page reported, in order, and the latest value of each check.
  const lines = () => (existsSync(reportFile) ? readFileSync(reportFile, 'utf8').split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l)) : []);
  const report = () => Object.fromEntries(lines().map((entry) => [entry.check, entry.value]));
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
    for (let waited = 0; waited < ms && !(state && test(state)); waited += 50) {
      await sleep(50);
      state = report().state;
    }
    return state;
  }
  const stderr = [];
  // Own process group, so the web view's helper processes go down with the program.
  const app = spawn(executable, [], { env, stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  app.stderr.on('data', (chunk) => stderr.push(String(chunk)));
  const exited = new Promise((r) => app.once('exit', r));
  const started = Date.now();
  // A loaded machine may take minutes to map the window of a sanitised build: look again until
  // it shows, the program ends or the time is up.
  let window = '';
  while (!window && app.exitCode === null && app.signalCode === null && Date.now() - started < 180000) {
    window = (run('xdotool', 'search', '--onlyvisible', '--name', '^Tamberline$').stdout ?? '').trim().split('\n')[0];
    if (!window) await Promise.race([sleep(100), exited]);
  }
  const shown = Date.now();
  async function stop(failed) {
    if (failed) {
      // Wait a moment for the last words of a program that is ending.
      await sleep(200);
      console.log(`the program was ${describeExit(app)} when the test failed; its standard error:\n${stderr.join('').slice(-8000) || '(empty)'}`);
    }
    if (app.exitCode === null) {
      app.kill('SIGTERM');
      await Promise.race([exited, sleep(10000)]);
      if (app.exitCode === null) app.kill('SIGKILL');
    }
    try { process.kill(-app.pid, 'SIGKILL'); } catch { /* group already gone */ }
    x.process.kill('SIGTERM');
    // A helper process may still be flushing its shader cache for a moment.
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
  return { root, env, app, window, started, shown, stderr, run, lines, report, waitFor, waitUntil, stop };
}

// The share of near-white pixels of a binary PPM picture: the piano's white keys, as nothing else is that bright.
export function whiteShare(path) {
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

// The window's place on the screen, for crops and for clicks at page coordinates.
export function windowGeometry(run, window) {
  const geometry = run('xdotool', 'getwindowgeometry', '--shell', window).stdout;
  const value = (key) => Number(new RegExp(`${key}=(\\d+)`).exec(geometry)?.[1] ?? 0);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}
