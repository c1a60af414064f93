// Envelopes, LFOs and the modulation matrix against the real back end.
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

test('matrix routes are added, edited, clamped to their destination and removed, 32 at most', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const matrix = page.locator('.matrix-group');
    const rows = matrix.locator('.mod-row');
    const start = (await params(server)).mods.length;
    assert.equal(await rows.count(), start);
    const lastMods = async () => (await sent(page, 'set_mods')).at(-1).args.mods;

    await rows.first().locator('select.mod-dest').selectOption('allOscLevel');
    assert.deepEqual((await lastMods())[0], { source: 'env2', dest: 'allOscLevel', amount: 1 });
    assert.equal(await knobValue(page, 'mod1Amount').textContent(), '1.00');
    await rows.first().locator('select.mod-source').selectOption('lfo3+');
    await typeKnob(page, 'mod1Amount', -0.25);

    await matrix.locator('.mod-add').click();
    assert.equal(await rows.count(), start + 1);
    assert.deepEqual((await lastMods()).at(-1), { source: 'lfo1', dest: 'cutoff', amount: 500 });
    assert.equal(await knobValue(page, `mod${start + 1}Amount`).textContent(), '64.00');
    await settle(page);
    let mods = (await params(server)).mods;
    assert.deepEqual(mods[0], { source: 'lfo3+', dest: 'allOscLevel', amount: -0.25 });
    assert.equal(mods.length, start + 1);
    assert.equal(mods.at(-1).amount, 500);

    await rows.nth(1).locator('select.mod-dest').selectOption('osc5Width');
    await settle(page);
    assert.equal((await params(server)).mods[1].amount, 0.5);

    await rows.first().locator('.mod-remove').click();
    assert.equal(await rows.count(), start);
    await settle(page);
    assert.equal((await params(server)).mods.length, start);

    while ((await rows.count()) < 32) await matrix.locator('.mod-add').click();
    assert.equal(await matrix.locator('.mod-full').isVisible(), true);
    const calls = (await sent(page, 'set_mods')).length;
    await matrix.locator('.mod-add').click();
    assert.equal(await rows.count(), 32);
    assert.equal((await sent(page, 'set_mods')).length, calls);
    await settle(page);
    assert.equal((await params(server)).mods.length, 32);
  });
});

test('a matrix amount drag goes out as whole route lists, at most one per 40 ms', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const knob = page.locator('.ctl[data-param="mod1Amount"] .knob');
    await knob.scrollIntoViewIfNeeded();
    const before = (await sent(page, 'set_mods')).length;
    const took = await drag(page, knob, 0, -80);
    const calls = (await sent(page, 'set_mods')).slice(before);
    assert.ok(calls.length >= 2 && calls.length <= Math.ceil(took / 40) + 1, `${calls.length} set_mods in ${took.toFixed(0)} ms`);
    assert.equal((await sent(page, 'set_param')).filter((c) => c.args.name === 'mod1Amount').length, 0);
    await settle(page);
    const amount = (await params(server)).mods[0].amount;
    assert.ok(Math.abs(amount - calls.at(-1).args.mods[0].amount) < 1e-4 && amount > 40, `amount ${amount}`);
  });
});

test('a matrix amount typed, wheeled or double-clicked goes out with its new value at once', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const matrix = page.locator('.matrix-group');
    await matrix.locator('.mod-add').click();
    const n = await matrix.locator('.mod-row').count();
    const param = `mod${n}Amount`;
    const knob = page.locator(`.ctl[data-param="${param}"] .knob`);
    // The last list sent and the back end's both carry the value the knob now shows.
    const check = async (amount, how) => {
      const last = (await sent(page, 'set_mods')).at(-1).args.mods[n - 1].amount;
      assert.ok(Math.abs(last - amount) < 1e-6, `${how}: sent ${last}, expected ${amount}`);
      await settle(page);
      assert.ok(Math.abs((await params(server)).mods[n - 1].amount - amount) < 1e-4, `${how}: the back end keeps it`);
    };
    await typeKnob(page, param, 40);
    await check(40, 'typed');
    const calls = (await sent(page, 'set_mods')).length;
    await knob.hover();
    await page.mouse.wheel(0, -100);
    await page.waitForFunction((c) => window.__sent.filter((s) => s.name === 'set_mods').length > c, calls);
    await check(40 + 128 * 0.012, 'wheeled');
    // A new route was built showing its 500 as the cutoff range's end, 64.
    await knob.dblclick();
    await check(64, 'double-clicked');
  });
});
