// The page in headless Chromium against the real back end through the loopback test server.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { closeChromium, openPage, waitStarted, sent, storage, ensureOutputDir, withPage, missingCommands as missing, watchStatus, knobValue, typeKnob } from './harness.mjs';

after(closeChromium);

const cutoffSends = async (page) => (await sent(page, 'set_param')).filter((c) => c.args.name === 'dFilterCutoff');

test('start-up with empty storage sends no set_all and stores the route version and theme', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const names = (await sent(page)).map((c) => c.name);
    assert.ok(names.includes('get_params'));
    assert.ok(!names.includes('set_all'), `no set_all at start-up: ${names}`);
    assert.deepEqual(await storage(page), { 'tamberline.perfRoutesVersion': '2', 'tamberline.skin': '"holvane"' });
    const times = await page.evaluate(() => ({
      visible: performance.getEntriesByName('startUp-visible')[0].duration,
      total: performance.getEntriesByName('startUp')[0].duration,
      sinceNavigation: performance.getEntriesByName('startUp')[0].startTime + performance.getEntriesByName('startUp')[0].duration,
    }));
    console.log(`start-up: panels visible after ${times.visible.toFixed(1)} ms, start-up done after ${times.total.toFixed(1)} ms, ${times.sinceNavigation.toFixed(1)} ms after navigation`);
  });
});

test('a stored working patch is laid over the back end with set_all', async (t) => {
  await withPage(async ({ page, server }) => {
    const reason = await missing(server, ['get_params', 'set_all']);
    if (reason) return t.skip(reason);
    const base = (await server.command('get_params')).value;
    const stored = { ...base, level: 1.5, dfilter: { ...base.dfilter, cutoff: 77 }, mods: [{ source: 'env2', dest: 'cutoff', amount: 40 }] };
    // Storage is written from another page of the same origin: the page itself stores its own patch when it hides.
    await page.goto(`${server.origin}/fonts/LICENSE-fonts.txt`);
    await page.evaluate((p) => localStorage.setItem('tamberline.patch', JSON.stringify(p)), stored);
    await openPage(page, server.url);
    const setAll = await sent(page, 'set_all');
    assert.equal(setAll.length, 1);
    assert.equal(setAll[0].args.params.level, 96);
    assert.deepEqual(setAll[0].args.params.mods.map((r) => `${r.source}>${r.dest}`),
      ['env2>cutoff', 'modwheel>lfo1Rate', 'pitchbend>pitch', 'polyat>cutoff', 'mpex>cutoff', 'mpey>cutoff']);
    const now = (await server.command('get_params')).value;
    assert.equal(now.dfilter.cutoff, 77);
    assert.equal(now.level, 96);
    assert.equal(await knobValue(page, 'dFilterCutoff').textContent(), '77.00');
  });
});

test('a one-second knob drag sends at most one set_param per 40 ms and the back end ends at the released value', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const knob = page.locator('.ctl[data-param="dFilterCutoff"] .knob');
    await knob.scrollIntoViewIfNeeded();
    const box = await knob.boundingBox();
    const x = box.x + box.width / 2;
    let y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    const start = await page.evaluate(() => performance.now());
    const began = Date.now();
    // At least a second, and enough moves for the throttle to pass several even when a loaded machine slows each one.
    for (let moves = 0; Date.now() - began < 1000 || moves < 25; moves++) {
      y += 3;
      await page.mouse.move(x, y);
      await page.waitForTimeout(10);
    }
    await page.mouse.up();
    const end = await page.evaluate(() => performance.now());
    const sends = await cutoffSends(page);
    const shown = await knobValue(page, 'dFilterCutoff').textContent();
    assert.ok(sends.length >= 5, `the drag sent ${sends.length} values`);
    assert.ok(sends.length <= Math.ceil((end - start) / 40) + 1, `${sends.length} sends in ${(end - start).toFixed(0)} ms`);
    const gaps = sends.slice(1, -1).map((c, i) => c.t - sends[i].t);
    assert.ok(Math.min(...gaps) >= 39, `gaps between drag sends: ${gaps.map((g) => g.toFixed(0))}`);
    const released = sends.at(-1).args.value;
    assert.equal(shown, released.toFixed(2));
    assert.ok(released < 120, `released at ${released}`);
    console.log(`knob drag: ${sends.length} set_param calls in ${(end - start).toFixed(0)} ms, released at ${released}`);
    if (!(await missing(server, ['set_param', 'get_params']))) {
      await page.waitForTimeout(300);
      const now = (await server.command('get_params')).value;
      assert.ok(Math.abs(now.dfilter.cutoff - released) < 1e-4, `back end at ${now.dfilter.cutoff}, released ${released}`);
    }
  });
});

test('an older parameter answer that arrives after a newer one is dropped', async (t) => {
  await withPage(async ({ page, server }) => {
    const reason = await missing(server, ['set_param']);
    if (reason) return t.skip(reason);
    await openPage(page, server.url);
    let releaseFirst;
    const firstHeld = new Promise((r) => (releaseFirst = r));
    let setParams = 0;
    await page.route('**/__cmd*', async (route) => {
      const body = JSON.parse(route.request().postData() || '{}');
      if (body.name !== 'set_param') return route.continue();
      const n = ++setParams;
      const response = await route.fetch();
      if (n === 1) await firstHeld;
      await route.fulfill({ response });
      if (n === 2) setTimeout(releaseFirst, 100);
    });
    const knob = page.locator('.ctl[data-param="dFilterCutoff"] .knob');
    await knob.hover();
    await page.mouse.wheel(0, 100);
    await page.waitForTimeout(50);
    await page.mouse.wheel(0, 100);
    const sends = await cutoffSends(page);
    assert.equal(sends.length, 2);
    // The patch store writes the working patch 1.9 s after the first change.
    await page.waitForFunction(() => localStorage.getItem('tamberline.patch') !== null, null, { timeout: 5000 });
    await page.waitForTimeout(300);
    const storedCutoff = await page.evaluate(() => JSON.parse(localStorage.getItem('tamberline.patch')).dfilter.cutoff);
    assert.ok(Math.abs(storedCutoff - sends[1].args.value) < 1e-4, `working patch at ${storedCutoff}, newer value ${sends[1].args.value}`);
  });
});

test('a refused parameter shows its name, a colon and the back end\'s text on the status line', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const refusal = await server.command('set_text_param', { name: 'dFilterKind', value: 'bogus' });
    assert.equal(refusal.ok, false);
    await watchStatus(page);
    await page.evaluate(() => {
      const list = document.querySelector('select.filter-kind');
      const option = document.createElement('option');
      option.value = 'bogus';
      option.textContent = 'Bogus';
      list.append(option);
      list.value = 'bogus';
      list.dispatchEvent(new Event('change'));
    });
    const expected = `dFilterKind: ${refusal.error}`;
    await page.waitForFunction((text) => window.__statuses.includes(text), expected, { timeout: 5000 });
  });
});

test('undo and redo restore the back end\'s sound', async (t) => {
  await withPage(async ({ page, server }) => {
    const reason = await missing(server, ['set_param', 'set_all', 'get_params']);
    if (reason) return t.skip(reason);
    await openPage(page, server.url);
    const undo = page.locator('.tb-undo');
    assert.equal(await undo.isDisabled(), true);
    await typeKnob(page, 'dFilterCutoff', 40);
    await page.waitForTimeout(600);
    await typeKnob(page, 'dFilterCutoff', 90);
    await page.waitForTimeout(600);
    assert.equal(await undo.isDisabled(), false);
    const cutoff = async () => (await server.command('get_params')).value.dfilter.cutoff;
    assert.equal(await cutoff(), 90);
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => performance.getEntriesByName('rebuildPanels').length === 1);
    assert.equal(await cutoff(), 40);
    assert.equal(await knobValue(page, 'dFilterCutoff').textContent(), '40.00');
    await undo.click();
    await page.waitForFunction(() => performance.getEntriesByName('rebuildPanels').length === 2);
    assert.equal(await cutoff(), 128);
    assert.equal(await undo.isDisabled(), true);
    await page.keyboard.press('Control+Shift+Z');
    await page.keyboard.press('Control+y');
    await page.waitForFunction(() => performance.getEntriesByName('rebuildPanels').length === 4);
    assert.equal(await cutoff(), 90);
    const durations = await page.evaluate(() => performance.getEntriesByName('rebuildPanels').map((e) => e.duration));
    console.log(`rebuildPanels: ${durations.map((d) => d.toFixed(1)).join(', ')} ms`);
  });
});

test('a reload restores a moved section, the fold state, the split and the patch', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const analog = page.locator('[data-group-key="analog"]');
    const vca = page.locator('[data-group-key="vca"]');
    // Below the on-screen keyboard the top panel scrolls to show the VCA's handle.
    await vca.locator('.group-drag').scrollIntoViewIfNeeded();
    const target = await analog.boundingBox();
    const handle = await vca.locator('.group-drag').boundingBox();
    await page.mouse.move(handle.x + handle.width / 2, handle.y + 5);
    await page.mouse.down();
    await page.mouse.move(target.x + target.width / 2, target.y + target.height * 0.75, { steps: 12 });
    await page.mouse.up();
    const sameColumn = () => page.evaluate(() =>
      document.querySelector('[data-group-key="vca"]').parentElement === document.querySelector('[data-group-key="analog"]').parentElement);
    assert.equal(await sameColumn(), true, 'VCA dropped under Analog');
    const stored = JSON.parse((await storage(page))['tamberline.panelLayout']);
    assert.deepEqual(stored.find((column) => column.includes('vca')).slice(-2), ['analog', 'vca']);
    assert.ok(stored.some((column) => column.length === 1 && column[0] === 'vcf'), JSON.stringify(stored));

    await analog.locator('.group-fold').click();
    const divider = await page.locator('.split-divider').boundingBox();
    const before = (await page.locator('.bottom-row').boundingBox()).height;
    await page.mouse.move(divider.x + divider.width / 2, divider.y + 8);
    await page.mouse.down();
    await page.mouse.move(divider.x + divider.width / 2, divider.y + 8 - 120, { steps: 6 });
    await page.mouse.up();
    const after = (await page.locator('.bottom-row').boundingBox()).height;
    assert.equal(Math.round(after - before), 120);

    const patchCommands = !(await missing(server, ['set_param', 'set_all', 'get_params']));
    if (patchCommands) {
      await page.locator('.vcf-tabs .env-tab[data-key="analog"]').click();
      await typeKnob(page, 'aFilterReso', 33);
      await page.waitForFunction(() => localStorage.getItem('tamberline.patch')?.includes('"reso":33'), null, { timeout: 5000 });
    }
    await page.reload();
    await waitStarted(page);
    assert.equal(await sameColumn(), true, 'the moved section stays moved');
    assert.equal(await analog.evaluate((e) => e.classList.contains('folded')), true);
    assert.equal(Math.round((await page.locator('.bottom-row').boundingBox()).height), Math.round(after));
    if (patchCommands) {
      assert.equal(await knobValue(page, 'aFilterReso').textContent(), '33.00');
      assert.equal((await server.command('get_params')).value.afilter.reso, 33);
    }

    await page.locator('.tb-reset').click();
    assert.equal(await sameColumn(), false);
    assert.equal(await analog.evaluate((e) => e.classList.contains('folded')), false);
    assert.equal(Math.round((await page.locator('.bottom-row').boundingBox()).height), 330);
  });
});

test('switching between low-pass and high-pass mirrors the cutoff; band-pass and vowel keep it', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await typeKnob(page, 'dFilterCutoff', 100);
    const list = page.locator('select.filter-kind');
    await list.selectOption('hpMs20');
    const texts = (await sent(page)).filter((c) => c.name.startsWith('set_')).map((c) => `${c.args.name}=${c.args.value}`);
    assert.deepEqual(texts.slice(-3), ['dFilterCutoff=100', 'dFilterKind=hpMs20', 'dFilterCutoff=28']);
    assert.equal(await knobValue(page, 'dFilterCutoff').textContent(), '28.00');
    assert.equal(await page.locator('.filter-warn.on').count(), 0);
    const firstLabel = () => page.locator('.filter-panel.digital .knob-row:not(.cutoff-row) .ctl-label').first().textContent();
    assert.equal(await firstLabel(), 'Drive');
    assert.equal(await page.locator('.drive-pos').count(), 1);
    if (!(await missing(server, ['set_text_param', 'set_param', 'get_params']))) {
      await page.waitForTimeout(300);
      const { dfilter } = (await server.command('get_params')).value;
      assert.deepEqual([dfilter.kind, dfilter.cutoff], ['hpMs20', 28]);
    }
    await list.selectOption('bp3Ler');
    await list.selectOption('vowel');
    assert.equal((await cutoffSends(page)).length, 2, 'no cutoff sent for band-pass or vowel');
    assert.equal(await firstLabel(), 'Morph');
    assert.equal(await page.locator('.drive-pos').count(), 0);
    assert.equal(await page.locator('.filter-desc').first().textContent(),
      'Formants: Cutoff picks A\u2192E\u2192I\u2192O\u2192U, Morph sweeps the formant order');
  });
});

test('the silent-cutoff warning names the frequency, and Open it opens the filter', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const list = page.locator('select.filter-kind');
    const warning = page.locator('.filter-warn');
    await list.selectOption('hpMs20');
    await typeKnob(page, 'dFilterCutoff', 96);
    assert.equal(await warning.evaluate((e) => e.classList.contains('on')), false);
    await typeKnob(page, 'dFilterCutoff', 96.5);
    assert.equal(await warning.locator('.filter-warn-text').textContent(),
      'This high-pass sits at 3.65 kHz: almost nothing gets through, so the patch is silent.');
    await list.selectOption('lpStn12');
    await typeKnob(page, 'dFilterCutoff', 11.9);
    assert.equal(await warning.locator('.filter-warn-text').textContent(),
      'This low-pass sits at 38 Hz: almost nothing gets through, so the patch is silent.');
    await warning.getByRole('button', { name: 'Open it' }).click();
    assert.equal(await warning.evaluate((e) => e.classList.contains('on')), false);
    assert.equal(await knobValue(page, 'dFilterCutoff').textContent(), '112.00');
    assert.equal((await cutoffSends(page)).at(-1).args.value, 112);
  });
});

test('the analog model keys light one model at a time', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await page.locator('.vcf-tabs .env-tab[data-key="analog"]').click();
    const lit = () => page.locator('.model-key.on').evaluateAll((keys) => keys.map((k) => k.dataset.model));
    assert.deepEqual(await lit(), ['mini']);
    await page.locator('.model-key[data-model="mini"]').click();
    assert.deepEqual(await lit(), ['mini'], 'the current model stays lit');
    await page.locator('.model-key[data-model="acid"]').click();
    assert.deepEqual(await lit(), ['acid']);
    const models = (await sent(page, 'set_text_param')).filter((c) => c.args.name === 'aFilterModel').map((c) => c.args.value);
    assert.deepEqual(models, ['acid']);
    assert.match(await page.locator('.filter-panel.analog .filter-desc').textContent(), /^Roland TB-303/);
  });
});

test('the signal path strip of the VCA leads to the filter tabs', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    // The flash lasts 1.4 s, less than a loaded machine may take between the click and a look: note it as it starts.
    await page.locator('.vcf-group').evaluate((g) => {
      new MutationObserver(() => {
        if (g.classList.contains('flash')) window.filterFlashed = true;
      }).observe(g, { attributes: true, attributeFilter: ['class'] });
    });
    await page.locator('.vca-group .flow-stage', { hasText: 'A.FILT' }).click();
    assert.equal(await page.locator('.vcf-tabs .env-tab.active').getAttribute('data-key'), 'analog');
    assert.equal(await page.evaluate(() => window.filterFlashed === true), true);
    assert.equal(await page.locator('.filter-panel.analog').isVisible(), true);
    await page.locator('.vca-group .flow-stage', { hasText: 'D.FILT' }).click();
    assert.equal(await page.locator('.vcf-tabs .env-tab.active').getAttribute('data-key'), 'digital');
    await page.locator('.vca-group .flow-stage', { hasText: 'FX' }).click(); // no effect section yet: nothing happens
  });
});

test('the panel at 1200 × 1000', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await page.evaluate(() => document.fonts.ready);
    const path = join(ensureOutputDir(), 'panel-1200x1000.png');
    await page.screenshot({ path });
    console.log(`screenshot: ${path}`);
  });
});
