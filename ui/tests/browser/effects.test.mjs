// The effect modules against the real back end: switches, drop-downs, knobs and the EQ curve drag.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { closeChromium, ensureOutputDir, openPage, sent, withPage, typeKnob, knobValue } from './harness.mjs';

after(closeChromium);

const modules = ['chorus', 'flanger', 'phaser', 'dist', 'lofi', 'rotary', 'tremolo', 'vibrato', 'wah', 'echo', 'eq', 'reverb'];
const onFields = ['chorusOn', 'flangerOn', 'phaserOn', 'distOn', 'lofiOn', 'rotaryOn', 'tremoloOn', 'vibratoOn', 'wahOn', 'delayOn', 'eqOn', 'reverbOn'];
const params = async (server) => (await server.command('get_params')).value;

test('the twelve module switches, the drop-downs and the knobs reach the back end', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    for (const key of modules) await page.locator(`.fx-mod-${key} h3 .sq-sw`).click();
    await page.waitForTimeout(400);
    const fx = (await params(server)).fx;
    assert.deepEqual(onFields.map((f) => fx[f]), onFields.map(() => true));
    assert.equal(await page.locator('.fx-mod.off').count(), 0);
    await page.locator('.fx-mod-reverb .sq-sw').click();
    await page.waitForTimeout(300);
    assert.equal((await params(server)).fx.reverbOn, false);
    assert.equal(await page.locator('.fx-mod-reverb.off').count(), 1);

    await page.locator('.fx-mod-reverb select.fx-select').selectOption('plate');
    await page.locator('.fx-mod-echo select.fx-select').selectOption('bounce');
    await page.locator('.fx-mod-wah select.fx-select').selectOption('manual');
    // The echo's two "Fdbk" knobs are two parameters.
    await typeKnob(page, 'fxDelayFeedback', 100);
    await typeKnob(page, 'fxDelayFeedbackTone', 20);
    await typeKnob(page, 'fxEqLowGain', -6);
    await page.waitForTimeout(400);
    const after = (await params(server)).fx;
    assert.deepEqual([after.reverbType, after.delayPan, after.wahMode, after.delayFeedback, after.delayFeedbackTone, after.eqLowGain],
      ['plate', 'bounce', 'manual', 100, 20, -6]);
    assert.equal(await knobValue(page, 'fxEqLowGain').textContent(), '-6.0 dB');
    const echoCaptions = await page.locator('.fx-mod-echo .ctl-label').allTextContents();
    assert.deepEqual(echoCaptions, ['Time', 'Fdbk', 'Wet', 'Fdbk', 'Taps', 'Speed', 'Mix']);
  });
});

test('a drag on the EQ curve switches the EQ on first, then moves the nearest band within its limits', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const eq = page.locator('.fx-mod-eq');
    await eq.scrollIntoViewIfNeeded();
    assert.equal(await eq.evaluate((e) => e.classList.contains('off')), true);
    assert.equal(await eq.locator('.eq-dot.boost, .eq-dot.cut').count(), 0);
    const box = await eq.locator('.eq-curve').boundingBox();
    // Far left picks the Low band; far above the box stops the gain at +24 dB, the dot at +18 dB.
    await page.mouse.move(box.x + 1, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x - 40, box.y - 200, { steps: 4 });
    assert.match(await eq.locator('.eq-readout.on').textContent(), /^Low {2}20 Hz {2}\+24\.0 dB$/);
    await page.mouse.up();
    await page.waitForTimeout(400);
    const commands = (await sent(page)).filter((c) => c.name.startsWith('set_') && String(c.args.name).startsWith('fxEq'));
    assert.deepEqual(commands[0].args, { name: 'fxEqOn', value: 'on' });
    const fx = (await params(server)).fx;
    assert.deepEqual([fx.eqOn, fx.eqLowFreq, fx.eqLowGain], [true, 20, 24]);
    assert.equal(await eq.evaluate((e) => e.classList.contains('off')), false);
    assert.equal(await eq.locator('.eq-dot[data-band="low"]').getAttribute('cy'), '4.0');
    assert.equal(await eq.locator('.eq-dot.boost').count(), 1);
    assert.equal(await eq.locator('.eq-readout.on').count(), 0);

    // A press near the B2 dot moves B2 and leaves Low alone.
    const b2 = await eq.locator('.eq-dot[data-band="b2"]').boundingBox();
    await page.mouse.move(b2.x + b2.width / 2, box.y + box.height * 0.75);
    await page.mouse.down();
    await page.mouse.up();
    await page.waitForTimeout(400);
    const later = (await params(server)).fx;
    assert.ok(later.eqP2Gain < -4 && later.eqP2Gain > -12, `B2 gain ${later.eqP2Gain}`);
    assert.equal(later.eqLowGain, 24);
    // The knobs follow the curve.
    assert.equal(await knobValue(page, 'fxEqLowGain').textContent(), '24.0 dB');
    assert.equal(await knobValue(page, 'fxEqLowFreq').textContent(), '20 Hz');
  });
});

test('effect modules at both window sizes', async () => {
  await withPage(async ({ page, server }) => {
    const dir = ensureOutputDir();
    for (const [width, height] of [[1200, 1000], [760, 620]]) {
      await page.setViewportSize({ width, height });
      await openPage(page, server.url);
      for (const key of ['chorus', 'echo', 'eq', 'reverb']) {
        const section = page.locator(`.fx-mod-${key}`);
        await section.scrollIntoViewIfNeeded();
        const path = join(dir, `fx-${key}-${width}x${height}.png`);
        await section.screenshot({ path });
        console.log(`screenshot: ${path}`);
      }
    }
  });
});
