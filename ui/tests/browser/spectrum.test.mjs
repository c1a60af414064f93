// The spectrum analyser against the real back end: no device, a held note on a null sink, one call at a time.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { closeChromium, ensureOutputDir, openPage, startNullSink, withPage } from './harness.mjs';

after(closeChromium);

const note = (page) => page.locator('.spectrum-group .spec-note');

// Rows of the canvas's middle third that hold a drawn pixel: the grid alone fills only a few.
const drawnRows = (page) => page.locator('.spectrum-group .spec-canvas').evaluate((canvas) => {
  const ctx = canvas.getContext('2d');
  const { data, width, height } = ctx.getImageData(0, 0, canvas.width, canvas.height);
  let rows = 0;
  for (let y = 0; y < height; y++) {
    let lit = 0;
    for (let x = 0; x < width; x++) if (data[(y * width + x) * 4 + 3] > 40) lit++;
    if (lit > 2 && lit < width * 0.9) rows++;
  }
  return rows;
});

test('without an output device the spectrum says so, and its picture then asks for no frame at every refresh', async () => {
  await withPage(async ({ page, server }) => {
    await page.addInitScript(() => {
      window.__frames = 0;
      const ask = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => ask((now) => {
        window.__frames++;
        callback(now);
      });
    });
    await openPage(page, server.url);
    await page.waitForFunction(() => document.querySelector('.spectrum-group .spec-note')?.textContent === 'no audio device', null, { timeout: 5000 });
    // The first seconds still lay the page out and install the factory bank.
    await page.waitForTimeout(3000);
    const before = await page.evaluate(() => window.__frames);
    await page.waitForTimeout(2000);
    const frames = (await page.evaluate(() => window.__frames)) - before;
    // A look for the theme's colours twice a second; a loop at every refresh would give about 120.
    assert.ok(frames <= 12, `${frames} animation frames in 2 s of an idle page`);
  });
});

test('with a null sink a held note draws bands, and no call starts while one is pending', async (t) => {
  const sink = await startNullSink();
  if (!sink) return t.skip('PulseAudio is not installed');
  try {
    await withPage(async ({ page, server }) => {
      await openPage(page, server.url);
      await page.waitForFunction(() => / kHz$/.test(document.querySelector('.spectrum-group .spec-note')?.textContent ?? ''), null, { timeout: 10000 });
      assert.match(await note(page).textContent(), /^Bars · 48\.0 kHz$/);
      const quiet = await drawnRows(page);
      await server.command('note_on', { note: 57, velocity: 1 });
      // A null sink just started can hold the stream back for most of a second before it flows.
      let loud = 0;
      for (let waited = 0; waited < 5000 && loud <= quiet + 10; waited += 100) {
        await page.waitForTimeout(100);
        loud = await drawnRows(page);
      }
      assert.ok(loud > quiet + 10, `rows drawn: ${quiet} quiet, ${loud} with the note`);
      const dir = ensureOutputDir();
      for (const [width, height] of [[1200, 1000], [760, 620]]) {
        await page.setViewportSize({ width, height });
        await page.waitForTimeout(300);
        const path = join(dir, `spectrum-${width}x${height}.png`);
        await page.locator('.spectrum-group').screenshot({ path });
        console.log(`screenshot: ${path}`);
      }
      await server.command('note_off', { note: 57 });

      // Slow answers: every audio_scope answer is held back 300 ms; calls never overlap.
      await page.evaluate(() => {
        const original = window.fetch;
        window.__scope = { running: 0, most: 0, calls: 0 };
        window.fetch = async (input, init) => {
          const scope = typeof init?.body === 'string' && JSON.parse(init.body).name === 'audio_scope';
          if (!scope) return original(input, init);
          window.__scope.calls++;
          window.__scope.running++;
          window.__scope.most = Math.max(window.__scope.most, window.__scope.running);
          try {
            const answer = await original(input, init);
            await new Promise((r) => setTimeout(r, 300));
            return answer;
          } finally {
            window.__scope.running--;
          }
        };
      });
      await page.waitForTimeout(1500);
      const scope = await page.evaluate(() => window.__scope);
      assert.ok(scope.calls >= 2 && scope.calls <= 6, `calls in 1.5 s: ${scope.calls}`);
      assert.equal(scope.most, 1);
    }, { serverEnv: sink.env });
  } finally {
    await sink.stop();
  }
});

test('the spectrum stops polling while the page is hidden and keeps its settings', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await page.locator('.spectrum-group .spec-style').selectOption('led');
    await page.locator('.spectrum-group .spec-mode:not(.spec-style)').selectOption('8');
    await page.locator('.spectrum-group .spec-colour', { hasText: 'VU' }).click();
    const stored = await page.evaluate(() => ['specMode', 'specStyle', 'specVu'].map((k) => localStorage.getItem(`tamberline.${k}`)));
    assert.deepEqual(stored.map((v) => JSON.parse(v)), [8, 'led', true]);
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    });
    await page.waitForTimeout(200);
    const before = await page.evaluate(() => window.__sent.filter((c) => c.name === 'audio_scope').length);
    await page.waitForTimeout(500);
    const afterHidden = await page.evaluate(() => window.__sent.filter((c) => c.name === 'audio_scope').length);
    assert.equal(afterHidden, before);
  });
});
