// The Final Mixer's controls against the real back end, and the one meter poller behind every meter.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { closeChromium, openPage, sent, withPage, missingCommands, knobValue, typeKnob } from './harness.mjs';

after(closeChromium);

const mixer = (page) => page.locator('.final-group');

// The back end's parameters once they show what the page sent; a busy machine may take a while.
async function paramsWhen(server, test) {
  let params = null;
  for (let waited = 0; waited < 10000; waited += 100) {
    params = (await server.command('get_params')).value;
    if (test(params)) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  return params;
}

// Waits until the page has sent at least n meters calls since the time given (on the page's clock).
async function meterCallsFrom(page, since, n) {
  await page.waitForFunction(([t, count]) => window.__sent.filter((c) => c.name === 'meters' && c.t >= t).length >= count, [since, n], { timeout: 20000 });
}

test('every Final Mixer control reaches the back end', async (t) => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await typeKnob(page, 'finalGain', 1.5);
    await typeKnob(page, 'pan', 0.25);
    await typeKnob(page, 'bendRange', 7);
    await typeKnob(page, 'globalPitch', -5);
    await typeKnob(page, 'glide', 0.3);
    const voices = mixer(page).locator('.step-bar .step-btn');
    await voices.last().click();
    await voices.last().click();
    await mixer(page).getByRole('button', { name: 'Mono' }).click();
    await mixer(page).locator('.section-key').click();
    await mixer(page).locator('select.root-select').selectOption('2');
    await mixer(page).locator('select.channel-select').selectOption('unison');
    assert.deepEqual((await sent(page, 'set_final_gain')).map((c) => c.args.gain), [1.5]);
    const sends = Object.fromEntries((await sent(page)).filter((c) => c.name.startsWith('set_') && c.args.name).map((c) => [c.args.name, c.args.value]));
    assert.deepEqual(sends, {
      finalGain: 1.5, pan: 0.25, bendRange: 7, globalPitch: -5, glide: 0.3, voices: 10, mono: 1, mpe: 1, tuningRoot: 2, midiChannel: 'unison',
    });
    assert.equal(await mixer(page).locator('.voice-count').textContent(), '10');
    assert.equal(await mixer(page).locator('.voice-led.absent').count(), 6);
    assert.equal(await mixer(page).locator('.ch-leds.all .ch-led.wide').count(), 16);

    const reason = await missingCommands(server, ['set_param', 'set_text_param', 'get_params']);
    if (reason) return t.skip(reason);
    const p = await paramsWhen(server, (q) => q.midiChannel === 'unison' && q.glide === 0.3);
    assert.deepEqual(
      [p.finalGain, p.pan, p.bendRange, p.globalPitch, p.glide, p.voices, p.mono, p.mpe, p.tuningRoot, p.midiChannel],
      [1.5, 0.25, 7, -5, 0.3, 10, true, true, 2, 'unison'],
    );
  });
});

test('the custom tuning starts from the cents of the tuning before it, captioned from the root', async (t) => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const tuning = mixer(page).locator('select.tuning-select');
    const cents = mixer(page).locator('.cents-block');
    assert.equal(await cents.isVisible(), false);
    const reason = await missingCommands(server, ['set_text_param', 'get_params']);
    if (reason) return t.skip(reason);
    await tuning.selectOption('just');
    await tuning.selectOption('custom');
    await page.waitForFunction(() => document.querySelectorAll('.cents-block .ctl').length === 12);
    const fromBackEnd = (await server.command('get_params')).value.tuningCents.map((c) => Math.round(c));
    assert.ok(fromBackEnd.some((c) => c !== 0), `the just tuning's cents: ${fromBackEnd}`);
    const shown = (await cents.locator('.ctl-value').allTextContents()).map(Number);
    assert.deepEqual(shown, fromBackEnd);
    await mixer(page).locator('select.root-select').selectOption('2');
    const captions = await cents.locator('.ctl-label').allTextContents();
    assert.deepEqual(captions, ['D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B', 'C', 'C#']);
    await typeKnob(page, 'tuningCent3', -12);
    assert.equal((await paramsWhen(server, (q) => q.tuningCents[2] === -12)).tuningCents[2], -12);
    assert.equal(await knobValue(page, 'tuningCent3').textContent(), '-12');
  });
});

test('the meter poller asks every 60 ms with one call in flight, and not while the page is hidden', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const meterCalls = async () => (await sent(page, 'meters')).map((c) => c.t);
    await meterCallsFrom(page, 0, 8);
    const free = await meterCalls();
    const gaps = free.slice(1).map((t, i) => t - free[i]);
    const meanGap = gaps.reduce((a, b) => a + b, 0) / gaps.length;
    // A late tick is followed by an early one on a loaded machine (the interval catches up); a second timer
    // would halve the mean.
    assert.ok(meanGap >= 50, `gaps ${gaps.map((g) => g.toFixed(0))}`);
    console.log(`meters: ${free.length} calls, mean gap ${meanGap.toFixed(1)} ms`);

    // A slow back end: a tick that finds the last call unanswered is skipped, not queued.
    await page.route('**/__cmd*', async (route) => {
      if (JSON.parse(route.request().postData() || '{}').name !== 'meters') return route.continue();
      const response = await route.fetch();
      await new Promise((r) => setTimeout(r, 250));
      await route.fulfill({ response });
    });
    const slowFrom = (await meterCalls()).length;
    await meterCallsFrom(page, await page.evaluate(() => performance.now()), 4);
    const slow = (await meterCalls()).slice(slowFrom);
    const slowGaps = slow.slice(1).map((t, i) => t - slow[i]);
    assert.ok(slow.length >= 2 && Math.min(...slowGaps) >= 240, `slow gaps ${slowGaps.map((g) => g.toFixed(0))}`);
    await page.unrouteAll({ behavior: 'wait' });

    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      document.dispatchEvent(new Event('visibilitychange'));
      return performance.now();
    }, hidden);
    const hiddenAt = await setHidden(true);
    await page.waitForTimeout(1000);
    assert.deepEqual((await meterCalls()).filter((t) => t > hiddenAt + 100), [], 'no meters calls while hidden');
    const shownAt = await setHidden(false);
    await meterCallsFrom(page, shownAt, 3);
    await page.waitForFunction((t) => performance.now() > t + 1000, shownAt);
    const shown = (await meterCalls()).filter((t) => t >= shownAt && t < shownAt + 1000);
    // A second timer would double the calls.
    assert.ok(shown.length <= 17, `${shown.length} calls in the second after showing: one timer`);
  });
});
