// Screenshots of the sound-editing sections at the first and the smallest window size, with a check that
// nothing inside a section runs past its edges, and the time a rebuild of every section takes.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { cpus, loadavg } from 'node:os';
import { closeChromium, openPage, withPage, ensureOutputDir, typeKnob } from './harness.mjs';

after(closeChromium);

const sections = ['osc', 'fm', 'ring', 'mixer', 'matrix', 'lfo', 'env'];

// Every visible element of a section lies inside the section's body horizontally.
async function overflows(page, key) {
  return page.locator(`[data-group-key="${key}"]`).evaluate((section) => {
    const body = section.querySelector('.group-body');
    const frame = body.getBoundingClientRect();
    const out = [];
    if (body.scrollWidth > body.clientWidth + 1) out.push(`body scrolls ${body.scrollWidth} > ${body.clientWidth}`);
    // Drawings are judged by their own box, not by the shapes inside them.
    for (const e of body.querySelectorAll(':not(svg *)')) {
      const r = e.getBoundingClientRect();
      if (!r.width || !r.height || getComputedStyle(e).visibility === 'hidden') continue;
      if (r.left < frame.left - 1 || r.right > frame.right + 1) out.push(`${e.getAttribute('class') || e.tagName} "${(e.textContent || '').slice(0, 20)}" ${r.left.toFixed(0)}..${r.right.toFixed(0)} outside ${frame.left.toFixed(0)}..${frame.right.toFixed(0)}`);
    }
    return out.slice(0, 5);
  });
}

for (const [width, height] of [[1200, 1000], [760, 620]]) {
  test(`the sections at ${width} × ${height}`, async () => {
    await withPage(async ({ page, server }) => {
      await page.setViewportSize({ width, height });
      await openPage(page, server.url);
      await page.evaluate(() => document.fonts.ready);
      const dir = ensureOutputDir();
      // Open the details of an analog, a string and the FM oscillator, and the LFO step editor.
      for (const n of [1, 7, 8]) await page.locator(`.osc-row[data-osc="${n}"] .osc-expand`).click();
      await page.locator('.lfo-group select.lfo-shape').selectOption('Step');
      await page.waitForTimeout(300);
      for (const key of sections) assert.deepEqual(await overflows(page, key), [], `${key} at ${width} × ${height}`);
      const path = join(dir, `sections-${width}x${height}.png`);
      await page.screenshot({ path });
      console.log(`screenshot: ${path}`);
      // Each section whole: the top panel grows to its content; the window's width, and so every column, stays.
      await page.evaluate(() => {
        for (const e of [document.documentElement, document.body, document.getElementById('app')]) Object.assign(e.style, { height: 'auto', overflow: 'visible' });
        Object.assign(document.querySelector('.panel').style, { flex: 'none', height: 'auto', overflow: 'visible' });
        for (const e of document.querySelectorAll('#app > :not(.panel)')) e.style.display = 'none';
      });
      await page.waitForTimeout(200);
      for (const key of sections) {
        const shot = join(dir, `section-${key}-${width}x${height}.png`);
        await page.locator(`[data-group-key="${key}"]`).screenshot({ path: shot });
        console.log(`screenshot: ${shot}`);
      }
      await page.reload();
      await page.waitForFunction(() => performance.getEntriesByName('startUp').length > 0, null, { timeout: 20000 });
      await page.locator('.osc-row[data-osc="1"] .osc-wv.wt').click();
      await page.locator('.wt-item').first().waitFor();
      const browser = join(dir, `wavetable-browser-${width}x${height}.png`);
      await page.screenshot({ path: browser });
      console.log(`screenshot: ${browser}`);
    });
  });
}

test('rebuilding every section after an undo', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    assert.equal(await page.locator('[data-group-key]').count() >= sections.length, true);
    for (const value of [40, 60, 80]) {
      await typeKnob(page, 'dFilterCutoff', value);
      await page.waitForTimeout(600);
    }
    for (let i = 1; i <= 3; i++) {
      await page.keyboard.press('Control+z');
      await page.waitForFunction((n) => performance.getEntriesByName('rebuildPanels').length === n, i);
    }
    // Without a solo the rebuilt switches are what the back end holds already: nothing is sent again.
    const switchSends = await page.evaluate(() => window.__sent.filter((c) => /^osc\d+On$/.test(c.args?.name ?? '')).length);
    assert.equal(switchSends, 0);
    const durations = await page.evaluate(() => performance.getEntriesByName('rebuildPanels').map((e) => e.duration));
    // The machine's load is printed with it: on a shared machine the figure says little on its own.
    console.log(`rebuildPanels with every section: ${durations.map((d) => d.toFixed(1)).join(', ')} ms `
      + `(load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores)`);
  });
});
