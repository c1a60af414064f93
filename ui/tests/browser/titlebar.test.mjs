// Title bar, zoom, function keys, the footer and the language menu against the real back end.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { closeChromium, openPage, waitStarted, sent, storage, withPage, watchStatus, waitForStatus, missingCommands } from './harness.mjs';

after(closeChromium);

const zoomState = (page) => page.evaluate(() => ({
  text: document.querySelector('.zoom-pct').textContent,
  zoomed: document.querySelector('.tb-zoom').classList.contains('zoomed'),
  style: document.documentElement.style.zoom,
  stored: localStorage.getItem('tamberline.zoom'),
}));

test('Ctrl with +, − and 0 and Ctrl with the wheel step the zoom, which a reload keeps', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    assert.deepEqual(await zoomState(page), { text: '100%', zoomed: false, style: '', stored: null });
    const keyboardWidth = (await page.locator('.piano').boundingBox()).width;
    await page.keyboard.press('Control+=');
    await page.waitForFunction(() => document.querySelector('.zoom-pct').textContent === '110%');
    assert.deepEqual(await zoomState(page), { text: '110%', zoomed: true, style: '1.1', stored: '1.1' });
    // Layouts measure again at the new size: the piano fits the same window.
    const zoomedWidth = (await page.locator('.piano').boundingBox()).width;
    assert.ok(zoomedWidth <= keyboardWidth + 1, `piano ${keyboardWidth} → ${zoomedWidth}`);

    await page.keyboard.press('Control+-');
    await page.keyboard.press('Control+Minus');
    await page.waitForFunction(() => document.querySelector('.zoom-pct').textContent === '90%');
    await page.keyboard.press('Control+0');
    await page.waitForFunction(() => document.querySelector('.zoom-pct').textContent === '100%');
    assert.deepEqual(await zoomState(page), { text: '100%', zoomed: false, style: '', stored: '1' });

    // Also inside a text field, and Ctrl with the wheel anywhere, a knob included.
    await page.locator('.ctl[data-param="dFilterCutoff"] .ctl-value').click();
    await page.keyboard.press('Control+=');
    await page.waitForFunction(() => document.querySelector('.zoom-pct').textContent === '110%');
    await page.keyboard.press('Escape');
    const cutoff = await page.locator('.ctl[data-param="dFilterCutoff"] .ctl-value').textContent();
    await page.locator('.ctl[data-param="dFilterCutoff"] .knob').hover();
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => document.querySelector('.zoom-pct').textContent === '125%');
    await page.mouse.wheel(0, 100);
    await page.mouse.wheel(0, 100);
    await page.keyboard.up('Control');
    await page.waitForFunction(() => document.querySelector('.zoom-pct').textContent === '100%');
    assert.equal(await page.locator('.ctl[data-param="dFilterCutoff"] .ctl-value').textContent(), cutoff, 'the knob did not turn');

    await page.locator('.tb-zoom .zoom-in').click();
    await page.locator('.tb-zoom .zoom-in').click();
    await page.reload();
    await waitStarted(page);
    assert.deepEqual(await zoomState(page), { text: '125%', zoomed: true, style: '1.25', stored: '1.25' });
    await page.locator('.zoom-pct').click();
    await page.waitForFunction(() => document.querySelector('.zoom-pct').textContent === '100%');
  });
});

test('function keys act only with no dialog, no busy overlay, no modifier and no text field in focus', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const folded = () => page.locator('.keyboard-wrap').evaluate((k) => k.classList.contains('collapsed'));
    const skin = () => page.evaluate(() => document.documentElement.dataset.skin);
    assert.equal(await page.locator('.tb-keyboard').getAttribute('title'), 'Show or hide the on-screen keyboard (F7)');
    assert.equal(await page.locator('.tb-keyboard .tb-key').textContent(), 'F7');

    for (const cover of ['modal-overlay', 'busy-overlay']) {
      await page.evaluate((c) => document.body.append(Object.assign(document.createElement('div'), { className: c })), cover);
      await page.keyboard.press('F7');
      await page.keyboard.press('F5');
      assert.equal(await folded(), false, `F7 under ${cover}`);
      assert.equal(await skin(), 'holvane');
      await page.evaluate((c) => document.querySelector(`.${c}`).remove(), cover);
    }
    await page.keyboard.press('Shift+F7');
    assert.equal(await folded(), false);

    await page.locator('.ctl[data-param="dFilterCutoff"] .ctl-value').click();
    await page.keyboard.press('F7');
    assert.equal(await folded(), false, 'F7 while typing');
    await page.keyboard.press('Escape');

    await page.locator('select.filter-kind').focus();
    await page.keyboard.press('F7');
    assert.equal(await folded(), true, 'a drop-down does not hold the keys back');
    await page.keyboard.press('F7');
    assert.equal(await folded(), false);

    await page.keyboard.press('F5');
    assert.equal(await skin(), 'holvane-light');
    assert.equal((await storage(page))['tamberline.skin'], '"holvane-light"');
    await page.locator('.tb-theme').click();
    assert.equal(await skin(), 'holvane');
  });
});

test('Mutate sends the nudged patch with set_all and reports the count', async (t) => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await watchStatus(page);
    await page.keyboard.press('F8');
    await page.waitForFunction(() => window.__sent.some((c) => c.name === 'set_all'));
    const [call] = await sent(page, 'set_all');
    const reason = await missingCommands(server, ['set_all', 'get_params']);
    if (reason) {
      await waitForStatus(page, 'Command set_all not found');
      return t.skip(reason);
    }
    await page.waitForFunction(() => window.__statuses.some((s) => /^Mutated: \d+ parameters nudged$/.test(s)));
    const now = (await server.command('get_params')).value;
    assert.equal(now.dfilter.cutoff, call.args.params.dfilter.cutoff, 'the back end holds the nudged cutoff');
    assert.deepEqual(now.oscs.map((o) => o.source), call.args.params.oscs.map((o) => o.source));
    await page.waitForFunction(() => performance.getEntriesByName('rebuildPanels').length === 1);
    assert.equal(await page.locator('.ctl[data-param="dFilterCutoff"] .ctl-value').textContent(), now.dfilter.cutoff.toFixed(2));
  });
});

test('Render demo WAV writes the file into the default export folder and names its full path', async (t) => {
  await withPage(async ({ page, server }) => {
    const reason = await missingCommands(server, ['render', 'default_export_dir']);
    if (reason) return t.skip(reason);
    await openPage(page, server.url);
    await watchStatus(page);
    await page.locator('.tb-render').click();
    const file = join(server.dataDir, 'patches', 'exports', 'tamberline-demo.wav');
    await waitForStatus(page, `Rendered ${file}`, 60000);
    assert.ok(existsSync(file) && statSync(file).size > 44, 'a WAV file with samples');
    assert.equal(existsSync(join(server.dataDir, 'tamberline-demo.wav')), false, 'nothing in the working folder');
  });
});

test('choosing a language stores it and reloads the page translated; the language in force changes nothing', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const menu = page.locator('.lang-menu');
    assert.equal(await page.locator('.lang-btn .lang-name').textContent(), 'English');
    await page.locator('.lang-btn').click();
    assert.equal(await menu.isVisible(), true);
    assert.equal(await page.locator('.lang-item').count(), 11);
    assert.deepEqual(await page.locator('.lang-item .lang-name').allTextContents(),
      ['English', 'Fran\u00e7ais', 'Espa\u00f1ol', 'Deutsch', 'Italiano', 'Portugu\u00eas', 'Nederlands', 'Polski', '\u0420\u0443\u0441\u0441\u043a\u0438\u0439', '\u65e5\u672c\u8a9e', '\u4e2d\u6587']);
    assert.equal(await page.locator('.lang-item.selected').getAttribute('data-lang'), 'en');
    await page.keyboard.press('Escape');
    assert.equal(await menu.isVisible(), false);

    // The language in force: no store, no reload.
    await page.evaluate(() => (window.__notReloaded = true));
    await page.locator('.lang-btn').click();
    await page.locator('.lang-item[data-lang="en"]').click();
    assert.equal(await page.evaluate(() => window.__notReloaded), true);
    assert.equal((await storage(page))['tamberline.lang'], undefined);

    await page.locator('.lang-btn').click();
    await page.mouse.click(5, 500);
    assert.equal(await menu.isVisible(), false, 'a press outside closes the menu');

    await page.locator('.lang-btn').click();
    await Promise.all([page.waitForEvent('load'), page.locator('.lang-item[data-lang="de"]').click()]);
    await waitStarted(page);
    assert.equal((await storage(page))['tamberline.lang'], '"de"');
    assert.equal(await page.locator('.lang-btn .lang-name').textContent(), 'Deutsch');
    assert.equal(await page.locator('.tb-undo .btn-text').textContent(), 'R\u00fcckg\u00e4ngig');
    assert.equal(await page.locator('.tb-all-off .btn-text').textContent(), 'Alle Noten aus');
    assert.match(await page.locator('.kb-range').textContent(), /^C2 \u2013 C8 \u00b7 78 Tasten$/);
    assert.equal(await page.locator('.brand').textContent(), 'Tamberline');
  });
});
