// Starts the loopback test server of the real program on a temporary data folder and a headless Chromium.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, mkdirSync, chmodSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../../..');
export const serverBinary = process.env.TAMBERLINE_SERVE || join(repoRoot, 'build/release/tamberline-serve');
export const outputDir = process.env.TAMBERLINE_TEST_OUT || join(repoRoot, 'build/ui-browser');

// The back end runs in its own data folder, which is also its working folder.
// Without a sound server of its own it finds no output device, unless the caller passes one in env.
export async function startServer(env = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), 'tamberline-data-'));
  const runtimeDir = mkdtempSync(join(tmpdir(), 'tamberline-runtime-'));
  const child = spawn(serverBinary, [], {
    cwd: dataDir,
    env: { ...process.env, TAMBERLINE_DATA_DIR: dataDir, XDG_RUNTIME_DIR: runtimeDir, PULSE_SERVER: `unix:${runtimeDir}/none`, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const stderr = [];
  child.stderr.on('data', (chunk) => stderr.push(String(chunk)));
  const firstLine = await new Promise((resolveLine, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address from ${serverBinary} within 20 s: ${stderr.join('')}`)), 20000);
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolveLine(line);
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${serverBinary} exited with ${code}: ${stderr.join('')}`));
    });
  });
  const match = /listening on (http:\/\/127\.0\.0\.1:\d+\/\?token=(\S+))/.exec(firstLine);
  if (!match) throw new Error(`unexpected first line: ${firstLine}`);
  const url = match[1];
  const origin = new URL(url).origin;
  const token = match[2];
  async function command(name, args = {}) {
    const response = await fetch(`${origin}/__cmd?token=${token}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ name, args }),
    });
    return response.json();
  }
  // A command the back end does not offer yet answers the shell's not-found text.
  async function lacks(name, args = {}) {
    const answer = await command(name, args);
    return !answer.ok && answer.error === `Command ${name} not found`;
  }
  async function stop() {
    if (child.exitCode === null) {
      const exited = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await exited;
    }
    rmSync(dataDir, { recursive: true, force: true });
    rmSync(runtimeDir, { recursive: true, force: true });
  }
  return { url, origin, token, dataDir, command, lacks, stop, stderr };
}

// Tests that need a command of the back end skip themselves with this reason until the program offers it.
// The probe has no arguments: a command the back end has refuses it with an argument error and changes nothing.
export async function missingCommands(server, names) {
  const absent = [];
  for (const name of names) if (await server.lacks(name)) absent.push(name);
  return absent.length ? `the back end has no ${absent.join(', ')} yet` : null;
}

// A fresh back end and a fresh browser context for each test; no script error may happen.
export async function withPage(body, { serverEnv } = {}) {
  const server = await startServer(serverEnv);
  const browser = await startBrowser();
  try {
    await body({ server, page: browser.page, browser });
    assert.deepEqual(browser.consoleErrors.filter((e) => !/Failed to load resource/.test(e)), [], 'no script errors');
  } finally {
    await browser.stop();
    await server.stop();
  }
}

// Collects every text the status line shows from now on.
export async function watchStatus(page) {
  await page.evaluate(() => {
    window.__statuses = [];
    const line = document.querySelector('.status-line');
    new MutationObserver(() => window.__statuses.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });
  });
}

export async function waitForStatus(page, text, timeout = 5000) {
  await page.waitForFunction((t) => window.__statuses.includes(t), text, { timeout });
}

// Records every command the page sends, with the page's own clock, by wrapping its fetch.
const recordCommands = () => {
  window.__sent = [];
  const original = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const url = typeof input === 'string' ? input : input.url;
    if (url.includes('/__cmd') && init && typeof init.body === 'string') {
      const { name, args } = JSON.parse(init.body);
      window.__sent.push({ t: performance.now(), name, args });
    }
    return original(input, init);
  };
};

let sharedBrowser = null;

// One Chromium for the whole run; every test gets a fresh context with empty storage.
async function chromiumBrowser() {
  sharedBrowser ??= await chromium.launch({
    executablePath: '/usr/lib/chromium/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return sharedBrowser;
}

export async function closeChromium() {
  await sharedBrowser?.close();
  sharedBrowser = null;
}

export async function startBrowser() {
  const context = await (await chromiumBrowser()).newContext({ viewport: { width: 1200, height: 1000 } });
  await context.addInitScript(recordCommands);
  const page = await context.newPage();
  const consoleErrors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  return { context, page, consoleErrors, stop: () => context.close() };
}

// Opens the page and waits until its start-up has finished.
export async function openPage(page, url) {
  await page.goto(url);
  await waitStarted(page);
}

export async function waitStarted(page) {
  await page.waitForFunction(() => performance.getEntriesByName('startUp').length > 0, null, { timeout: 20000 });
}

export async function sent(page, name) {
  return page.evaluate((n) => window.__sent.filter((c) => !n || c.name === n), name);
}

export async function storage(page) {
  return page.evaluate(() => {
    const out = {};
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      out[key] = localStorage.getItem(key);
    }
    return out;
  });
}

export function ensureOutputDir() {
  if (!existsSync(outputDir)) mkdirSync(outputDir, { recursive: true });
  return outputDir;
}

export const knobValue = (page, param) => page.locator(`.ctl[data-param="${param}"] .ctl-value`).first();

// Types a value into a knob's value box, as the user does.
export async function typeKnob(page, param, value) {
  await knobValue(page, param).click();
  const input = page.locator(`.ctl[data-param="${param}"] .ctl-value-input`).first();
  await input.fill(String(value));
  await input.press('Enter');
}

// A private PulseAudio server with one null sink, for a back end that needs an output device.
// Yields the environment that points a client at it, or null when PulseAudio is not installed.
export async function startNullSink() {
  if (spawnSync('pulseaudio', ['--version']).status !== 0) return null;
  const runtime = mkdtempSync(join(tmpdir(), 'tamberline-pulse-'));
  chmodSync(runtime, 0o700);
  const env = { ...process.env, XDG_RUNTIME_DIR: runtime, PULSE_SERVER: `unix:${runtime}/pulse/native` };
  spawnSync('pulseaudio', ['--daemonize=yes', '-n', '--exit-idle-time=-1', '--disallow-exit', '--use-pid-file=yes',
    `--log-target=file:${runtime}/pa.log`, '--load=module-native-protocol-unix',
    '--load=module-null-sink sink_name=test_sink rate=48000 channels=2 sink_properties=device.description=TestSink'], { env, stdio: 'ignore' });
  const pid = () => {
    try {
      return Number(readFileSync(join(runtime, 'pulse', 'pid'), 'utf8').trim()) || null;
    } catch {
      return null;
    }
  };
  const stop = async () => {
    keepAwake?.kill();
    const daemon = pid();
    const alive = () => {
      try {
        process.kill(daemon, 0);
        return true;
      } catch {
        return false;
      }
    };
    if (daemon && alive()) {
      process.kill(daemon, 'SIGTERM');
      // The daemon tidies its folder as it ends: remove the folder only once it has gone.
      for (let i = 0; i < 100 && alive(); i++) await new Promise((r) => setTimeout(r, 100));
    }
    rmSync(runtime, { recursive: true, force: true });
  };
  let keepAwake = null;
  for (let i = 0; i < 100; i++) {
    if (spawnSync('pactl', ['info'], { env, stdio: 'ignore' }).status === 0) {
      // Keeps the idle null sink from sleeping in long blocks.
      keepAwake = spawn('pacat', ['--latency-msec=10', '-d', 'test_sink', '/dev/zero'], { env, stdio: 'ignore' });
      return { env: { XDG_RUNTIME_DIR: runtime, PULSE_SERVER: env.PULSE_SERVER }, stop };
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  await stop();
  throw new Error(`PulseAudio did not start: ${existsSync(join(runtime, 'pa.log')) ? readFileSync(join(runtime, 'pa.log'), 'utf8') : ''}`);
}
