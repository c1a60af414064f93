// The oscillator rows, the wavetable browser, FM, ring and the mixer against the real back end.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { closeChromium, openPage, sent, withPage, watchStatus, waitForStatus, typeKnob } from './harness.mjs';

after(closeChromium);

const params = async (server) => (await server.command('get_params')).value;
const row = (page, n) => page.locator(`.osc-row[data-osc="${n}"]`);
// Parameter answers settle within a moment on an idle back end.
const settle = (page) => page.waitForTimeout(400);

test('wave, noise colour, octave and envelope source choices reach the back end', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await row(page, 2).locator('.osc-wv[data-wave="triangle"]').click();
    await row(page, 4).locator('.osc-wv[data-wave="square"]').click();
    await row(page, 9).locator('select.osc-noise-colour').selectOption('crackle');
    assert.deepEqual(await row(page, 9).locator('select.osc-noise-colour option').evaluateAll((o) => o.map((x) => x.value)),
      ['white', 'pink', 'brown', 'grey', 'blue', 'violet', 'velvet', 'crackle']);
    for (let i = 0; i < 5; i++) await row(page, 1).getByTitle('Octave up').click();
    assert.equal(await row(page, 1).locator('.osc-oct-val').textContent(), '+4');
    await row(page, 3).locator('.osc-expand').click();
    const detail = row(page, 3).locator('xpath=following-sibling::div[1]');
    assert.equal(await detail.evaluate((d) => d.classList.contains('open')), true);
    await detail.locator('.osc-env-source select').selectOption('env2');
    assert.equal(await detail.locator('.osc-env').isVisible(), false);
    await detail.locator('.osc-env-source select').selectOption('self');
    assert.equal(await detail.locator('.osc-env').isVisible(), true);
    assert.equal(await row(page, 7).locator('.osc-waves').isVisible(), false);
    assert.equal(await row(page, 7).locator('.osc-wt-name').textContent(), 'Guitar');
    assert.equal(await row(page, 8).locator('.osc-wt-name').textContent(), 'Algo 1');
    await row(page, 10).locator('.osc-expand').click();
    const noiseDetail = row(page, 10).locator('xpath=following-sibling::div[1]');
    const noiseParams = await noiseDetail.locator('.ctl').evaluateAll((c) => c.map((x) => x.dataset.param));
    assert.deepEqual(noiseParams, ['osc10InitialLevel', 'osc10EnvLevel', 'osc10Velocity', 'osc10Polyat']);
    await settle(page);
    const octaves = (await sent(page, 'set_param')).filter((c) => c.args.name === 'osc1Octave').map((c) => c.args.value);
    assert.deepEqual(octaves, [1, 2, 3, 4, 4]);
    const p = await params(server);
    assert.equal(p.oscs[1].source, 'triangle');
    assert.equal(p.oscs[3].source, 'square');
    assert.equal(p.noise[0].kind, 'crackle');
    assert.equal(p.oscs[0].octave, 4);
    assert.equal(p.oscs[2].envSource, 'self');
  });
});

test('the pitch mode converts the pitch value, then names the mode', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await typeKnob(page, 'osc1Ratio', 7);
    const mode = row(page, 1).locator('select.osc-pitch-mode');
    await mode.selectOption('ratio');
    await settle(page);
    let p = await params(server);
    assert.equal(p.oscs[0].pitchMode, 'ratio');
    assert.equal(p.oscs[0].ratio.toFixed(4), '1.4983');
    const calls = (await sent(page)).filter((c) => /^osc1(Ratio|PitchMode)$/.test(c.args?.name ?? '')).map((c) => [c.args.name, c.args.value]);
    assert.deepEqual(calls.slice(-2).map(([n]) => n), ['osc1Ratio', 'osc1PitchMode']);
    await mode.selectOption('semitone');
    await settle(page);
    p = await params(server);
    assert.deepEqual([p.oscs[0].pitchMode, p.oscs[0].ratio], ['semitone', 7]);
  });
});

test('the wavetable browser lists the whole catalog, auditions on the oscillator and Escape reverts once', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await watchStatus(page);
    const catalog = (await server.command('list_wavetables')).value;
    const total = catalog.reduce((sum, g) => sum + g.entries.length, 0);
    assert.ok(total >= 451, `${total} catalog entries`);
    await row(page, 1).locator('.osc-wv.wt').click();
    const dialog = page.locator('.modal.wt-browser');
    assert.equal(await dialog.locator('.modal-title').textContent(), 'Wavetables \u2014 OSC 1');
    const families = dialog.locator('.wt-fam');
    await families.first().waitFor();
    const counts = (await families.allTextContents()).map((t) => Number(/\((\d+)\)$/.exec(t)[1]));
    assert.equal(counts.length, catalog.length);
    assert.equal(counts.reduce((a, b) => a + b, 0), total);
    assert.equal(await dialog.locator('.wt-item').count(), catalog[0].entries.length);
    await families.nth(1).click();
    const second = catalog[1].entries;
    await dialog.locator('.wt-item').nth(0).click();
    await waitForStatus(page, `OSC 1 \u2192 ${second[0].name} (auditioning)`);
    assert.equal((await params(server)).oscs[0].source, `wt:${second[0].index}`);
    await dialog.locator('.wt-item').nth(1).click();
    await waitForStatus(page, `OSC 1 \u2192 ${second[1].name} (auditioning)`);
    assert.equal(await dialog.locator('.wt-item.selected').count(), 1);
    assert.equal(await row(page, 1).locator('.osc-wt-name').textContent(), second[1].name);
    await page.keyboard.press('Escape');
    await waitForStatus(page, 'Cancelled');
    await settle(page);
    const reverts = (await sent(page, 'set_text_param')).filter((c) => c.args.name === 'osc1Source');
    assert.deepEqual(reverts.map((c) => c.args.value), ['saw']);
    assert.equal((await params(server)).oscs[0].source, 'saw');
    assert.equal(await row(page, 1).locator('.osc-wt-name').textContent(), 'Sawtooth');
    assert.equal(await page.locator('.modal-overlay').count(), 0);

    // Applying keeps the table; applying without an audition changes nothing.
    await row(page, 2).locator('.osc-wv.wt').click();
    await dialog.locator('.wt-item').first().click();
    await page.waitForFunction(() => document.querySelector('.wt-item.selected'));
    await dialog.getByRole('button', { name: 'Apply' }).click();
    await settle(page);
    assert.equal((await params(server)).oscs[1].source, `wt:${catalog[0].entries[0].index}`);
    assert.equal(await row(page, 2).locator('.osc-wv.wt.on').count(), 1);
    const changes = async () => (await sent(page)).filter((c) => ['set_param', 'set_text_param', 'load_wavetable'].includes(c.name)).length;
    const before = await changes();
    await row(page, 3).locator('.osc-wv.wt').click();
    await dialog.locator('.wt-item').first().waitFor();
    await dialog.getByRole('button', { name: 'Apply' }).click();
    await settle(page);
    assert.equal(await changes(), before);
    assert.equal(await page.locator('.modal-overlay').count(), 0);
  });
});

test('solo sends the ten effective switches, and unsolo the user\'s own', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const initial = await params(server);
    const own = [...initial.oscs.map((o) => (o.on ? 1 : 0)), ...initial.noise.map((n) => (n.on ? 1 : 0))];
    assert.deepEqual([own[0], own[2]], [1, 0]);
    const onSends = async () => (await sent(page, 'set_param')).filter((c) => /^osc\d+On$/.test(c.args.name));
    const strip = (n) => page.locator('.mix-strip').nth(n - 1);
    await strip(1).locator('.solo-key').click();
    let sends = await onSends();
    assert.deepEqual(sends.map((c) => c.args.name), Array.from({ length: 10 }, (_, i) => `osc${i + 1}On`));
    assert.deepEqual(sends.map((c) => c.args.value), [1, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
    assert.equal(await page.locator('.mix-strip.muted').count(), 9);
    await settle(page);
    let p = await params(server);
    assert.deepEqual([...p.oscs.map((o) => o.on), ...p.noise.map((n) => n.on)], [true, false, false, false, false, false, false, false, false, false]);
    await strip(1).locator('.solo-key').click();
    sends = (await onSends()).slice(10);
    assert.deepEqual(sends.map((c) => c.args.value), own);
    // Soloing a source that is off silences all ten; switching it on while soloed brings it alone.
    await strip(3).locator('.solo-key').click();
    assert.deepEqual((await onSends()).slice(20).map((c) => c.args.value), Array(10).fill(0));
    await row(page, 3).locator('.osc-power').click();
    assert.deepEqual((await onSends()).slice(30).map((c) => c.args.value), [0, 0, 1, 0, 0, 0, 0, 0, 0, 0]);
    assert.equal(await strip(3).locator('.sq-sw').evaluate((b) => b.classList.contains('on')), true);
    await strip(3).locator('.solo-key').click();
    await settle(page);
    p = await params(server);
    assert.deepEqual(p.oscs.map((o) => (o.on ? 1 : 0)), own.slice(0, 8).map((on, i) => (i === 2 ? 1 : on)));
  });
});

test('FM, particle and ring controls and the algorithm picker reach the back end', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const fm = page.locator('.fm-group');
    await fm.locator('select.fm-which').selectOption('5');
    await fm.locator('.fm-mode-seg .seg-btn', { hasText: 'HTE Sync' }).click();
    await typeKnob(page, 'osc5Width', 100);
    await typeKnob(page, 'modIndex', 2.5);
    await fm.locator('.particle-head .section-key').click();
    assert.equal(await fm.locator('.particle-section.particle-off').count(), 1);
    await typeKnob(page, 'particleDensity', 0.8);
    await fm.locator('h3 .section-key').click();
    assert.equal(await fm.evaluate((g) => g.classList.contains('group-off')), true);
    await page.locator('.ring-group h3 .section-key').click();
    await typeKnob(page, 'ringAmount', 0.4);

    await row(page, 8).locator('.osc-expand').click();
    const picker = page.locator('.dx-algo-pick');
    const back = picker.locator('.dx-step').first();
    assert.equal(await back.isDisabled(), true);
    assert.equal(await back.getAttribute('title'), 'First algorithm');
    await picker.locator('.dx-algo-pic').hover();
    await page.mouse.wheel(0, 100);
    assert.equal(await picker.locator('.dx-algo-name').textContent(), 'Algorithm 2');
    assert.equal(await row(page, 8).locator('.osc-wt-name').textContent(), 'Algo 2');
    await settle(page);
    const p = await params(server);
    assert.deepEqual(
      [p.oscs[4].mode, p.oscs[4].width, p.modIndex, p.particle.on, p.particle.density, p.fmOn, p.ringOn, p.ringAmount, p.oscs[7].dx7Algorithm],
      ['sync', 100, 2.5, false, 0.8, false, false, 0.4, 1],
    );
  });
});

test('dragging the oscillator envelope\'s handles sets the oscillator\'s own envelope in the back end', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await watchStatus(page);
    await row(page, 2).locator('.osc-expand').click();
    const curve = row(page, 2).locator('xpath=following-sibling::div[1]').locator('.osc-env-curve');
    const before = (await params(server)).oscs[1].env;
    const dragHandle = async (role, dx, dy) => {
      await curve.scrollIntoViewIfNeeded();
      const box = await curve.locator(`.env-handle[data-role="${role}"]`).boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      for (let i = 1; i <= 8; i++) await page.mouse.move(x + (dx * i) / 8, y + (dy * i) / 8);
      await page.mouse.up();
    };
    await dragHandle('attack', 30, 0);
    await dragHandle('sustain', 0, 20);
    await settle(page);
    const names = new Set((await sent(page, 'set_param')).map((c) => c.args.name).filter((n) => n.startsWith('osc2')));
    assert.deepEqual([...names].sort(), ['osc2EnvAttack', 'osc2EnvSustain']);
    const after = (await params(server)).oscs[1].env;
    assert.ok(after.attack > before.attack, `attack ${before.attack} → ${after.attack}`);
    assert.ok(after.sustain < before.sustain, `sustain ${before.sustain} → ${after.sustain}`);
    assert.ok(!(await page.evaluate(() => window.__statuses)).some((s) => /unknown oscillator field/.test(s)));
  });
});
