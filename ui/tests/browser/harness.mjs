// Starts the loopback test server of the real program on a temporary data folder and a headless Chromium.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '../../..');
export const serverBinary = process.env.TAMBERLINE_SERVE || join(repoRoot, 'build/release/tamberline-serve');
export const outputDir = process.env.TAMBERLINE_TEST_OUT || join(repoRoot, 'build/ui-browser');

export async function startServer() {
  const dataDir = mkdtempSync(join(tmpdir(), 'tamberline-data-'));
  const child = spawn(serverBinary, [], {
    env: { ...process.env, TAMBERLINE_DATA_DIR: dataDir },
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
  }
  return { url, origin, token, dataDir, command, lacks, stop };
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
