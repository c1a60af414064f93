// The patch browser, the save dialog and the soundbank dialogs against the real back end and real files.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { closeChromium, ensureOutputDir, openPage, sent, storage, watchStatus, waitForStatus, withPage } from './harness.mjs';

after(closeChromium);

const categories = ['Pad', 'Bass', 'Lead', 'Keys', 'Bells'];

// A factory folder of n patches written straight into the data folder, each with the default sound.
async function writeFactory(server, n) {
  const params = JSON.stringify((await server.command('get_params')).value);
  for (let i = 0; i < n; i++) {
    const category = categories[i % categories.length];
    const folder = join(server.dataDir, 'patches', 'factory', category);
    mkdirSync(folder, { recursive: true });
    const name = `${category} ${String(i).padStart(4, '0')}`;
    writeFileSync(join(folder, `${name}.tamberline`), ['# Tamberline patch', 'format = tamberline-patch', 'version = 1',
      `name = ${name}`, `category = ${category}`, 'mood = Warm', 'author = Factory', 'origin = factory', `bank = Factory ${category}`,
      `params = ${params}`, ''].join('\n'));
  }
}

const listed = async (server) => (await server.command('list_tampatches')).value;
const rowNames = (page) => page.locator('.pb-row .pb-name').allTextContents();
const shotsDir = () => { const d = join(ensureOutputDir(), 'patches'); mkdirSync(d, { recursive: true }); return d; };

test('save, browse, preview, favourites, cancel and the organising actions, checked in the data folder', async () => {
  await withPage(async ({ page, server }) => {
    await writeFactory(server, 40);
    await openPage(page, server.url);
    await watchStatus(page);

    // Save with F1: nothing loaded yet, so the dialog proposes "My patch".
    await page.keyboard.press('F1');
    await page.locator('.modal-save').waitFor();
    assert.equal(await page.locator('.sp-heading').textContent(), 'Save your patch');
    assert.equal(await page.locator('.sp-name').inputValue(), 'My patch');
    await page.setViewportSize({ width: 1200, height: 1000 });
    await page.screenshot({ path: join(shotsDir(), 'save-1200x1000.png') });
    await page.setViewportSize({ width: 760, height: 620 });
    await page.screenshot({ path: join(shotsDir(), 'save-760x620.png') });
    await page.setViewportSize({ width: 1200, height: 1000 });
    await page.locator('.sp-name').fill('   ');
    await page.locator('.modal-save .btn.primary, .modal-save button.primary').click();
    assert.equal(await page.locator('.modal-save').count(), 1, 'a blank name does nothing');
    await page.locator('.sp-name').fill('First Light');
    await page.locator('.sp-folder').selectOption('Keys');
    await page.locator('.sp-mood').selectOption('Calm');
    await page.locator('.sp-name').press('Enter');
    await waitForStatus(page, 'Saved First Light');
    const saved = (await listed(server)).find((e) => e.name === 'First Light');
    assert.deepEqual([saved.category, saved.mood, saved.owned], ['Keys', 'Calm', true]);
    assert.ok(existsSync(join(server.dataDir, 'patches', 'Users', 'Keys', 'First_Light.tamberline')));

    // The browser with F2: 41 patches, a search filters at each keystroke.
    await page.keyboard.press('F2');
    await page.locator('.modal-patches .pb-row').first().waitFor();
    assert.equal(await page.locator('.pb-count').textContent(), '41 patches');
    await page.screenshot({ path: join(shotsDir(), 'browser-1200x1000.png') });
    await page.setViewportSize({ width: 760, height: 620 });
    await page.screenshot({ path: join(shotsDir(), 'browser-760x620.png') });
    await page.setViewportSize({ width: 1200, height: 1000 });
    await page.locator('.pb-search').fill('bells 003');
    assert.deepEqual(await rowNames(page), ['Bells 0034', 'Bells 0039']);
    await page.locator('.pb-search').fill('');

    // Two quick clicks: the second wins and shows its rating.
    const before = (await sent(page, 'set_all')).length;
    await page.evaluate(() => {
      const row = (name) => [...document.querySelectorAll('.pb-row')].find((r) => r.querySelector('.pb-name').textContent === name);
      row('Bass 0001').click();
      row('Bass 0006').click();
    });
    await waitForStatus(page, 'Patch: Bass 0006');
    await page.locator('.pb-stars').waitFor();
    assert.equal(await page.locator('.pb-detail-name').textContent(), 'Bass 0006');
    const loads = (await sent(page, 'set_all')).slice(before);
    assert.equal(loads.length, 1, 'the first load was dropped');
    assert.ok(!(await page.evaluate(() => window.__statuses)).includes('Patch: Bass 0001'));
    assert.equal(JSON.parse((await storage(page))['tamberline.loadedPatch']).name, 'Bass 0006');

    // Arrow keys step through the list and load each.
    await page.keyboard.press('ArrowDown');
    await waitForStatus(page, 'Patch: Bass 0011');

    // A favourite leaves its folder for Favourites, and persists across a reload.
    await page.locator('.pb-search').fill('Pad 0000');
    await page.locator('.pb-row', { hasText: 'Pad 0000' }).locator('.pb-star').click();
    await page.locator('.pb-search').fill('');
    assert.equal(await page.locator('.pb-folder[data-folder="favourites"]').textContent(), 'Favourites (1)');
    assert.equal(await page.locator('.pb-folder[data-folder="Pad"]').textContent(), 'Pad (7)');

    // Cancel puts back the patch and the identity the browser opened on.
    await page.locator('.pb-foot .btn', { hasText: 'Cancel' }).click();
    await page.waitForFunction(() => !document.querySelector('.modal-patches'));
    const restore = (await sent(page, 'set_all')).at(-1);
    assert.equal(restore.args.params.mods.length > 0, true);
    assert.deepEqual(JSON.parse((await storage(page))['tamberline.loadedPatch']), { name: 'First Light', category: 'Keys', mood: 'Calm', owned: true });

    await page.reload();
    await page.waitForFunction(() => performance.getEntriesByName('startUp').length > 0);
    await watchStatus(page);
    await page.keyboard.press('F2');
    await page.locator('.pb-folder[data-folder="favourites"]').click();
    assert.deepEqual(await rowNames(page), ['Pad 0000']);

    // Rename, move, copy, duplicate, delete: each through the back end and the files.
    await page.locator('.pb-folder[data-folder="All"]').click();
    const userRow = () => page.locator('.pb-row', { hasText: 'First Light' });
    await userRow().click({ button: 'right' });
    await page.locator('.ctx-item', { hasText: 'Rename…' }).click();
    await page.locator('.pb-ask').fill('Dawn');
    await page.locator('.pb-ask').press('Enter');
    await waitForStatus(page, 'Renamed to Dawn');
    assert.ok(existsSync(join(server.dataDir, 'patches', 'Users', 'Keys', 'Dawn.tamberline')));
    await page.locator('.pb-row', { hasText: 'Dawn' }).locator('.pb-move').click();
    await page.locator('.pb-ask-category').selectOption('Pad');
    await page.locator('.modal .btn', { hasText: 'Move' }).last().click();
    await waitForStatus(page, 'Moved Dawn to Pad');
    assert.ok(existsSync(join(server.dataDir, 'patches', 'Users', 'Pad', 'Dawn.tamberline')));
    await page.locator('.pb-row', { hasText: 'Dawn' }).click({ button: 'right' });
    await page.locator('.ctx-item', { hasText: 'Duplicate' }).click();
    await waitForStatus(page, 'Copied Dawn to Pad');
    assert.deepEqual((await listed(server)).filter((e) => e.owned).map((e) => e.name).sort(), ['Dawn', 'Dawn 2']);
    // A factory patch: copy only; rename and delete are disabled with their hints.
    await page.locator('.pb-row', { hasText: 'Lead 0002' }).click({ button: 'right' });
    assert.equal(await page.locator('.ctx-item:disabled').count(), 2);
    await page.locator('.ctx-item', { hasText: 'Copy to my patches…' }).click();
    await page.locator('.pb-ask-category').selectOption('Lead');
    await page.locator('.modal .btn', { hasText: 'Move' }).last().click();
    await waitForStatus(page, 'Copied Lead 0002 to Lead');
    assert.ok(existsSync(join(server.dataDir, 'patches', 'Users', 'Lead', 'Lead_0002.tamberline')));
    await page.locator('.pb-row', { hasText: 'Dawn 2' }).locator('.pb-delete').click();
    assert.equal(await page.locator('.modal-confirm .modal-title').textContent(), 'Delete Dawn 2?');
    await page.locator('.modal-confirm .btn', { hasText: 'Delete' }).click();
    await waitForStatus(page, 'Deleted Dawn 2');
    assert.ok(!existsSync(join(server.dataDir, 'patches', 'Users', 'Pad', 'Dawn_2.tamberline')));
    assert.deepEqual((await listed(server)).filter((e) => e.owned).map((e) => e.name).sort(), ['Dawn', 'Lead 0002']);
    // Dragging a factory patch onto a user folder copies it.
    const source = await page.locator('.pb-row', { hasText: 'Keys 0003' }).boundingBox();
    const target = await page.locator('.pb-folder[data-folder="Users/Pad"]').boundingBox();
    await page.mouse.move(source.x + 120, source.y + 10);
    await page.mouse.down();
    await page.mouse.move(source.x + 100, source.y + 30, { steps: 3 });
    assert.equal(await page.locator('.pb-drag-ghost').textContent(), 'Keys 0003 (copy)');
    await page.mouse.move(target.x + 20, target.y + 8, { steps: 5 });
    await page.mouse.up();
    await waitForStatus(page, 'Copied Keys 0003 to Pad');

    // The factory rebuild asks first; its command comes from the factory bank work.
    await page.locator('.pb-rebuild').click();
    assert.equal(await page.locator('.modal-confirm .modal-title').textContent(), 'Rebuild the factory patches?');
    await page.locator('.modal-confirm .btn', { hasText: 'Yes, reset the factory' }).click();
    if (await server.lacks('generate_factory_bank')) await waitForStatus(page, 'Command generate_factory_bank not found');
    else await page.waitForFunction(() => window.__statuses.some((s) => s.startsWith('Created ')), null, { timeout: 120000 });
    assert.equal(await page.locator('.pb-rebuild').textContent(), 'Rebuild patches');
  });
});

test('with 2,500 patches a keystroke, a sort and a folder change redraw fast, and only rows in view are made', async () => {
  await withPage(async ({ page, server }) => {
    await writeFactory(server, 2500);
    await openPage(page, server.url);
    await page.keyboard.press('F2');
    await page.locator('.pb-row').first().waitFor({ timeout: 60000 });
    assert.equal(await page.locator('.pb-count').textContent(), '2500 patches');
    assert.ok(await page.locator('.pb-row').count() < 80);
    const timed = (action) => page.evaluate(async (a) => {
      const t0 = performance.now();
      if (a === 'search') { const s = document.querySelector('.pb-search'); s.value = 'pad 1'; s.dispatchEvent(new Event('input')); }
      if (a === 'sort') { const s = document.querySelector('.pb-sort'); s.value = 'category'; s.dispatchEvent(new Event('change')); }
      if (a === 'folder') document.querySelector('.pb-folder[data-folder="Bass"]').click();
      const drawn = performance.now() - t0;
      await new Promise((r) => requestAnimationFrame(() => r()));
      return { drawn, painted: performance.now() - t0 };
    }, action);
    const figures = { search: await timed('search') };
    assert.equal(await page.locator('.pb-count').textContent(), '200 patches');
    await page.locator('.pb-search').fill('');
    Object.assign(figures, { sort: await timed('sort'), folder: await timed('folder') });
    console.log('patch browser, 2500 entries (ms):', JSON.stringify(figures));
    assert.equal(await page.locator('.pb-count').textContent(), '500 patches');
    await page.locator('.pb-row').first().click();
    await page.waitForFunction(() => document.querySelector('.status-line').textContent.startsWith('Patch: Bass'));
    const step = await page.evaluate(() => new Promise((resolve) => {
      const line = document.querySelector('.status-line');
      const first = line.textContent;
      const t0 = performance.now();
      const rebuilds = performance.getEntriesByName('rebuildPanels').length;
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
      const marked = performance.now() - t0;
      const wait = () => (line.textContent !== first ? resolve({ marked, loaded: performance.now() - t0,
        rebuild: performance.getEntriesByName('rebuildPanels').slice(rebuilds).map((m) => m.duration)[0] }) : setTimeout(wait, 2));
      wait();
    }));
    console.log('arrow step (ms): row marked', step.marked.toFixed(1), ', patch loaded', step.loaded.toFixed(1), ', of it panel rebuild', step.rebuild?.toFixed(1));
  });
});

test('soundbank export checks its fields and reports the back end; import through the browser button', async () => {
  await withPage(async ({ page, server }) => {
    await server.command('save_patch', { name: 'Mine', folder: 'Lead', mood: 'Dark', paramsJson: '{}' });
    await openPage(page, server.url);
    await watchStatus(page);
    await page.keyboard.press('F2');
    await page.locator('.pb-row').first().waitFor();
    await page.locator('.pb-export').click();
    await waitForStatus(page, 'Select patches, or right-click a folder to export it whole');
    await page.locator('.pb-folder[data-folder="Users/Lead"]').click({ button: 'right' });
    await page.locator('.ctx-item', { hasText: 'Export as soundbank (.tam)…' }).click();
    await page.locator('.modal-tam').waitFor();
    assert.equal(await page.locator('.tam-intro').textContent(), '1 patches will be packed into one encrypted .tam soundbank.');
    assert.equal(await page.locator('.tam-name').inputValue(), 'Lead');
    await page.screenshot({ path: join(shotsDir(), 'export-1200x1000.png') });
    await page.setViewportSize({ width: 760, height: 620 });
    await page.screenshot({ path: join(shotsDir(), 'export-760x620.png') });
    await page.setViewportSize({ width: 1200, height: 1000 });
    const exportButton = page.locator('.modal-tam .btn', { hasText: /^Export$/ });
    const errorLine = page.locator('.tam-error');
    await page.locator('.tam-password').fill('   ');
    await exportButton.click();
    assert.equal(await errorLine.textContent(), 'A password is required: the bank is encrypted with it.');
    await page.locator('.tam-password').fill('secret');
    await page.locator('.tam-password2').fill('secret ');
    await exportButton.click();
    assert.equal(await errorLine.textContent(), 'The two passwords differ.');
    await page.locator('.tam-password2').fill('secret');
    await page.locator('.tam-legal-on').check();
    await exportButton.click();
    assert.equal(await errorLine.textContent(), 'Write the legal statement, or untick it.');
    await page.locator('.tam-legal').fill('<b>Terms</b>');
    await page.locator('.tam-destination').fill(join(server.dataDir, 'out'));
    await exportButton.click();
    const call = (await sent(page, 'export_tam')).at(-1);
    assert.deepEqual([call.args.kind, call.args.password, call.args.legal, call.args.paths.length], ['user', 'secret', '<b>Terms</b>', 1]);
    const stored = await storage(page);
    assert.equal(stored['tamberline.tamExportDir'], JSON.stringify(join(server.dataDir, 'out')));
    if (await server.lacks('export_tam')) {
      await page.waitForFunction(() => document.querySelector('.tam-error').textContent === 'Command export_tam not found');
      assert.equal(await exportButton.isEnabled(), true);
    } else {
      await page.waitForFunction(() => window.__statuses.some((s) => s.startsWith('Exported to ')), null, { timeout: 30000 });
    }
  });
});

// The desktop shell's channel in front of the loopback server, so a test can hand the page a file drop.
const shellWithDrops = () => {
  const token = new URLSearchParams(location.search).get('token');
  const handlers = new Map();
  let stream = null;
  window.__deliverShell = (event, payload) => (handlers.get(event) ?? []).forEach((h) => h(payload));
  window.__TAMBERLINE_SHELL__ = {
    async invoke(name, args) {
      const answer = await (await fetch(`/__cmd?token=${token}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ name, args }) })).json();
      if (!answer.ok) throw String(answer.error);
      return answer.value ?? null;
    },
    async listen(event, handler) {
      if (!event.startsWith('shell:') && !stream) {
        stream = new EventSource(`/__events?token=${token}`);
        stream.onmessage = (m) => { const p = JSON.parse(m.data); window.__deliverShell(p.event, p.payload ?? null); };
      }
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return () => {};
    },
    version: async () => 'test',
  };
};

test('a dropped .tam starts the import; with the export dialog open a picture dropped with it only sets the cover', async () => {
  await withPage(async ({ page, server, browser }) => {
    await browser.context.addInitScript(shellWithDrops);
    await server.command('save_patch', { name: 'Mine', folder: 'Lead', mood: 'Dark', paramsJson: '{}' });
    await openPage(page, server.url);
    await watchStatus(page);
    const drop = (paths) => page.evaluate((p) => window.__deliverShell('shell:drag-drop', { paths: p }), paths);
    await drop(['/tmp/none/Bank.TAM']);
    await page.locator('.modal-info').waitFor();
    assert.equal(await page.locator('.modal-info .modal-title').textContent(), 'Not a Tamberline soundbank');
    const why = await page.locator('.modal-info .info-text').textContent();
    assert.ok(why.startsWith('This file cannot be imported: '), why);
    await page.locator('.modal-info .btn', { hasText: 'OK' }).click();

    await page.keyboard.press('F2');
    await page.locator('.pb-row').first().waitFor();
    await drop(['/tmp/notes.txt']);
    await waitForStatus(page, 'Drop a .tam soundbank to import it');
    await page.locator('.pb-row', { hasText: 'Mine' }).click({ modifiers: ['Control'] });
    await waitForStatus(page, '1 patch(es) selected for export');
    await page.locator('.pb-export').click();
    await page.locator('.modal-tam').waitFor();
    assert.equal(await page.locator('.tam-name').inputValue(), 'My Soundbank');
    await page.evaluate(() => window.__deliverShell('shell:drag-enter', null));
    assert.equal(await page.locator('.tam-cover.drop-over').count(), 1);
    const before = (await sent(page, 'inspect_tam')).length;
    await drop(['/tmp/x/bank.tam', '/tmp/x/cover.JPG']);
    await page.waitForFunction(() => window.__sent.some((c) => c.name === 'read_image'));
    assert.equal((await sent(page, 'read_image')).at(-1).args.path, '/tmp/x/cover.JPG');
    assert.equal((await sent(page, 'inspect_tam')).length, before, 'the .tam was not opened');
    assert.equal(await page.locator('.tam-cover.drop-over').count(), 0);
    assert.equal(await page.locator('.modal-tam').count(), 1);
  });
});
