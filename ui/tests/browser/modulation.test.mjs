// Envelopes and LFOs against the real back end.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { closeChromium, openPage, sent, withPage, typeKnob, knobValue } from './harness.mjs';

after(closeChromium);

const params = async (server) => (await server.command('get_params')).value;
const settle = (page) => page.waitForTimeout(400);

// Drags with the mouse from an element's centre by (dx, dy), in small steps, and yields the time it took in the page.
async function drag(page, locator, dx, dy, steps = 40) {
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  const start = await page.evaluate(() => performance.now());
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(x + (dx * i) / steps, y + (dy * i) / steps);
    await page.waitForTimeout(8);
  }
  await page.mouse.up();
  return (await page.evaluate(() => performance.now())) - start;
}

test('dragging an envelope handle changes the back end, at most one call per 40 ms', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const env = page.locator('.env-group');
    await env.scrollIntoViewIfNeeded();
    const before = (await params(server)).envs[0].attack;
    const took = await drag(page, env.locator('.env-handle[data-role="attack"]'), 60, 0);
    const sends = (await sent(page, 'set_param')).filter((c) => c.args.name === 'env1Attack');
    assert.ok(sends.length >= 2 && sends.length <= Math.ceil(took / 40) + 1, `${sends.length} sends in ${took.toFixed(0)} ms`);
    await settle(page);
    const after = (await params(server)).envs[0].attack;
    assert.ok(after > before + 0.05, `attack ${before} → ${after}`);
    assert.ok(Math.abs(after - sends.at(-1).args.value) < 1e-4);
    assert.equal(await knobValue(page, 'env1Attack').textContent(), `${Math.round(sends.at(-1).args.value * 1000)} ms`);
    console.log(`envelope drag: ${sends.length} set_param calls in ${took.toFixed(0)} ms`);

    // The sustain handle moves up; a closed hold pulled left stays closed.
    await drag(page, env.locator('.env-handle[data-role="sustain"]'), 0, -200, 10);
    await drag(page, env.locator('.env-handle[data-role="decay"]'), 0, 0, 2);
    await settle(page);
    assert.equal((await params(server)).envs[0].sustain, 1);
    await env.locator('.env-tab', { hasText: 'ENV 3' }).click();
    await env.locator('.env-switch .section-key').last().click();
    await env.locator('select').nth(0).selectOption('inf');
    await settle(page);
    const e3 = (await params(server)).envs[2];
    assert.deepEqual([e3.invert, e3.envLoop], [true, 'inf']);
  });
});

test('the LFO step editor sends one set_text_param per stroke; a destination change rebuilds the depth range', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const lfo = page.locator('.lfo-group');
    await lfo.locator('.env-tab', { hasText: 'LFO 2' }).click();
    assert.equal(await lfo.locator('.step-editor').count(), 0);
    await lfo.locator('select.lfo-shape').selectOption('Step');
    assert.equal(await lfo.locator('.step-bars > .step-bar').count(), 64);
    assert.equal(await lfo.locator('.step-bars > .step-bar:not(.unused)').count(), 8);
    const bars = lfo.locator('.step-bars');
    await bars.scrollIntoViewIfNeeded();
    const box = await bars.boundingBox();
    // One stroke from the top of the first bar downwards: only the pressed bar changes.
    await page.mouse.move(box.x + 2, box.y + 1);
    await page.mouse.down();
    for (let i = 1; i <= 8; i++) await page.mouse.move(box.x + 2 + i * 6, box.y + 1 + i);
    await page.mouse.up();
    await settle(page);
    const strokes = (await sent(page, 'set_text_param')).filter((c) => c.args.name === 'lfo2StepValues');
    assert.equal(strokes.length, 1);
    const values = strokes[0].args.value.split(',').map(Number);
    assert.equal(values.length, 64);
    assert.ok(values[0] > 80, `first step ${values[0]}`);
    assert.deepEqual(values.slice(1), Array(63).fill(0));
    const p = await params(server);
    assert.equal(p.lfos[1].wave, 'Step');
    assert.equal(p.lfos[1].stepValues[0], values[0]);

    await lfo.locator('select.lfo-dest').selectOption('pitch');
    await typeKnob(page, 'lfo2Amount', 999);
    assert.equal(await knobValue(page, 'lfo2Amount').textContent(), '24.00');
    await lfo.locator('select.lfo-dest').selectOption('cutoff');
    await typeKnob(page, 'lfo2Amount', -9000);
    assert.equal(await knobValue(page, 'lfo2Amount').textContent(), '-8000.00');
    await lfo.locator('select.lfo-shape').selectOption('Sine');
    assert.equal(await lfo.locator('.step-editor').count(), 0);
    await settle(page);
    const q = await params(server);
    // The back end keeps the destination under its label.
    assert.deepEqual([q.lfos[1].dest, q.lfos[1].amount, q.lfos[1].wave], ['Cutoff', -8000, 'Sine']);
  });
});
