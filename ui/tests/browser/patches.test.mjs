// The patch browser, the save dialog and the soundbank dialogs against the real back end, its factory bank and real files.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { closeChromium, ensureOutputDir, openPage, sent, storage, watchStatus, waitForStatus, withPage } from './harness.mjs';

after(closeChromium);

const factorySize = 2000;
const factoryDir = (server) => join(server.dataDir, 'patches', 'factory');
const usersDir = (server) => join(server.dataDir, 'patches', 'Users');

function patchFiles(folder) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { withFileTypes: true, recursive: true })
    .filter((d) => d.isFile() && d.name.endsWith('.tamberline')).map((d) => join(d.parentPath ?? d.path, d.name));
}

// The start-up thread writes the whole bank, then its stamp.
async function factoryInstalled(server, timeout = 60000) {
  const stamp = join(factoryDir(server), 'bank-version.txt');
  for (const end = Date.now() + timeout; Date.now() < end; await new Promise((r) => setTimeout(r, 50)))
    if (existsSync(stamp)) return patchFiles(factoryDir(server)).length;
  throw new Error('the factory bank was not installed');
}

const listed = async (server) => (await server.command('list_tampatches')).value;
const ownedNames = async (server) => (await listed(server)).filter((e) => e.owned).map((e) => e.name).sort();
const rowNames = (page) => page.locator('.pb-row .pb-name').allTextContents();
const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
const row = (page, name) => page.locator('.pb-row', { has: page.locator('.pb-name', { hasText: exactly(name) }) });
const shotsDir = () => { const d = join(ensureOutputDir(), 'patches'); mkdirSync(d, { recursive: true }); return d; };
const byName = new Intl.Collator().compare;

async function eventually(check, timeout = 5000) {
  for (const end = Date.now() + timeout; ; await new Promise((r) => setTimeout(r, 50))) {
    try {
      return await check();
    } catch (e) {
      if (Date.now() > end) throw e;
    }
  }
}

// Shows only the rows whose text holds the needle, so the row wanted is in view.
const search = (page, text) => page.locator('.pb-search').fill(text);

// The top-most dialog at both window sizes, and again scrolled to its end when it scrolls; no control may be squeezed.
async function screenshots(page, name) {
  for (const [width, height] of [[1200, 1000], [760, 620]]) {
    await page.setViewportSize({ width, height });
    const shot = `${name}-${width}x${height}`;
    await page.screenshot({ path: join(shotsDir(), `${shot}.png`) });
    const squeezed = await page.evaluate(() => [...document.querySelectorAll('.modal-overlay')].at(-1)
      .querySelectorAll('button, input, select, textarea').values().filter((c) => c.checkVisibility() && c.scrollHeight > c.clientHeight + 1)
      .map((c) => c.className || c.tagName).toArray());
    assert.deepEqual(squeezed, [], `${shot}: controls squeezed below their height`);
    const body = page.locator('.modal-overlay').last().locator('.modal-body').first();
    if (await body.evaluate((b) => b.scrollHeight > b.clientHeight + 1)) {
      await body.evaluate((b) => { b.scrollTop = b.scrollHeight; });
      await page.screenshot({ path: join(shotsDir(), `${shot}-end.png`) });
      await body.evaluate((b) => { b.scrollTop = 0; });
    }
  }
  await page.setViewportSize({ width: 1200, height: 1000 });
}

// Every state the busy overlay goes through, with the page's clock: null while it is gone.
async function watchOverlay(page) {
  await page.evaluate(() => {
    window.__overlay = [];
    const note = () => {
      const o = document.querySelector('.busy-overlay');
      const state = o ? `${o.querySelector('.busy-stage').textContent} ${o.querySelector('.busy-percent').textContent}` : null;
      if ((window.__overlay.at(-1)?.state ?? null) !== state) window.__overlay.push({ t: performance.now(), state });
    };
    new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

test('the first start installs the factory bank; the browser lists its 2000 patches, the overlay following the progress to done', async () => {
  await withPage(async ({ page, server }) => {
    const begun = Date.now();
    await openPage(page, server.url);
    await watchStatus(page);
    // Opened as soon as the page is up: the listing waits for an install the start-up thread still runs.
    const pressed = Date.now();
    await page.keyboard.press('F2');
    await page.locator('.modal-patches .pb-row').first().waitFor({ timeout: 60000 });
    const firstList = Date.now() - pressed;
    assert.equal(await page.locator('.pb-count').textContent(), `${factorySize} patches`);
    assert.equal(await factoryInstalled(server), factorySize);
    assert.equal(readFileSync(join(factoryDir(server), 'bank-version.txt'), 'utf8').trim(), '14');
    assert.equal(await page.locator('.busy-overlay').count(), 0);
    await page.keyboard.press('Escape');

    // A factory folder that has gone is written again by the next listing, which reports its progress.
    rmSync(factoryDir(server), { recursive: true, force: true });
    await watchOverlay(page);
    const before = (await sent(page, 'list_tampatches')).length;
    await page.keyboard.press('F2');
    await page.locator('.modal-patches .pb-row').first().waitFor({ timeout: 60000 });
    // A reopened browser shows its last list at once: the rewrite is done when the overlay has come and gone.
    await page.waitForFunction(() => window.__overlay.some((s) => s.state !== null) && window.__overlay.at(-1).state === null,
      null, { timeout: 120000 });
    assert.equal(await page.locator('.pb-count').textContent(), `${factorySize} patches`);
    assert.equal(patchFiles(factoryDir(server)).length, factorySize);
    const asked = (await sent(page, 'list_tampatches')).slice(before)[0].t;
    const seen = await page.evaluate(() => window.__overlay);
    const shown = seen.find((s) => s.state !== null);
    assert.ok(shown, 'the overlay showed while the bank was written');
    assert.ok(shown.t - asked >= 195, `the overlay waited ${(shown.t - asked).toFixed(0)} ms before showing`);
    assert.equal(seen.at(-1).state, null, 'the overlay ended at done');
    const building = seen.filter((s) => s.state?.startsWith('Building the factory bank ')).map((s) => Number(s.state.match(/(\d+)%$/)[1]));
    assert.ok(building.length > 3, JSON.stringify(seen.map((s) => s.state)));
    assert.deepEqual(building, [...building].sort((a, b) => a - b), 'the percentage only rises');
    assert.ok(building.at(-1) >= 90, `it reached ${building.at(-1)} %`);
    const drawn = await page.evaluate(() => performance.now());
    console.log('factory bank seen by the page (ms): first start, page open to list', pressed - begun, '+', firstList,
      '; rewritten by the listing', (drawn - asked).toFixed(0), ', overlay shown after', (shown.t - asked).toFixed(0),
      ', stages', [...new Set(seen.map((s) => s.state?.replace(/ \d+%$/, '')).filter(Boolean))].join(' → '));
  });
});

test('save, browse, preview, favourites, cancel and the organising actions, checked through the back end and the data folder', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await watchStatus(page);
    await factoryInstalled(server);
    const factory = await listed(server);

    // Save with F1: nothing loaded yet, so the dialog proposes "My patch".
    await page.keyboard.press('F1');
    await page.locator('.modal-save').waitFor();
    assert.equal(await page.locator('.sp-heading').textContent(), 'Save your patch');
    assert.equal(await page.locator('.sp-name').inputValue(), 'My patch');
    await screenshots(page, 'save');
    await page.locator('.sp-name').fill('   ');
    await page.locator('.modal-save .btn.primary, .modal-save button.primary').click();
    assert.equal(await page.locator('.modal-save').count(), 1, 'a blank name does nothing');
    // A new folder of the user's own: the back end answers the name as made, which the list then selects.
    // The page's own one-field dialog asks for the name, never the web view's prompt.
    const rawDialogs = [];
    page.on('dialog', (d) => { rawDialogs.push(d.type()); void d.dismiss(); });
    await page.locator('.sp-new-folder').click();
    assert.equal(await page.locator('.modal-ask .modal-title').textContent(), 'New folder');
    assert.equal(await page.locator('.modal-ask .pb-ask').inputValue(), 'My Patches');
    await page.locator('.modal-ask .pb-ask').fill('Studio: Sketches');
    await page.locator('.modal-ask .pb-ask').press('Enter');
    await waitForStatus(page, 'Folder Studio_ Sketches created');
    assert.equal(await page.locator('.sp-folder').inputValue(), 'Studio_ Sketches');
    assert.deepEqual(rawDialogs, []);
    assert.deepEqual((await server.command('list_user_folders')).value, ['Studio_ Sketches']);
    await page.locator('.sp-name').fill('First Light');
    await page.locator('.sp-folder').selectOption('Keys');
    await page.locator('.sp-mood').selectOption('Calm');
    await page.locator('.sp-name').press('Enter');
    await waitForStatus(page, 'Saved First Light');
    const saved = (await listed(server)).find((e) => e.name === 'First Light');
    assert.deepEqual([saved.category, saved.mood, saved.owned, saved.bank], ['Keys', 'Calm', true, 'Users/Keys']);
    assert.deepEqual(patchFiles(usersDir(server)), [join(usersDir(server), 'Keys', 'First_Light.tamberline')]);

    // The browser with F2: the factory bank and the saved patch; a search filters at each keystroke.
    const openedOn = (await server.command('get_params')).value;
    await page.keyboard.press('F2');
    await page.locator('.modal-patches .pb-row').first().waitFor();
    assert.equal(await page.locator('.pb-count').textContent(), `${factorySize + 1} patches`);
    assert.equal(await page.locator('.pb-folder[data-folder="All"]').textContent(), `All patches (${factorySize + 1})`);
    await screenshots(page, 'browser');
    await search(page, 'REESE');
    const reese = factory.filter((e) => [e.name, e.bank, e.category, e.designer].some((t) => t.toLowerCase().includes('reese')))
      .map((e) => e.name).sort(byName);
    assert.ok(reese.length >= 3 && reese.length < 20, reese.join(', '));
    assert.equal(await page.locator('.pb-count').textContent(), `${reese.length} patches`);
    assert.deepEqual(await rowNames(page), reese);

    // Two quick clicks: the second wins and shows its rating.
    const loadsBefore = (await sent(page, 'set_all')).length;
    await page.evaluate(([a, b]) => {
      const rowOf = (name) => [...document.querySelectorAll('.pb-row')].find((r) => r.querySelector('.pb-name').textContent === name);
      rowOf(a).click();
      rowOf(b).click();
    }, reese);
    await waitForStatus(page, `Patch: ${reese[1]}`);
    await page.locator('.pb-stars').waitFor();
    assert.equal(await page.locator('.pb-detail-name').textContent(), reese[1]);
    assert.equal(await page.locator('.pb-bank').textContent(), `Soundbank: ${factory.find((e) => e.name === reese[1]).bank}`);
    assert.equal((await sent(page, 'set_all')).slice(loadsBefore).length, 1, 'the first load was dropped');
    assert.ok(!(await page.evaluate(() => window.__statuses)).includes(`Patch: ${reese[0]}`));
    const second = factory.find((e) => e.name === reese[1]);
    assert.deepEqual(JSON.parse((await storage(page))['tamberline.loadedPatch']),
      { name: second.name, category: second.category, mood: second.mood, owned: false, path: second.path });

    // Arrow keys step through the list and load each.
    await page.keyboard.press('ArrowDown');
    await waitForStatus(page, `Patch: ${reese[2]}`);

    // A favourite leaves its folder for Favourites, and persists across a reload.
    const favourite = factory[0];
    const folderCount = factory.filter((e) => e.category === favourite.category).length;
    await search(page, favourite.name);
    await row(page, favourite.name).locator('.pb-star').click();
    await search(page, '');
    assert.equal(await page.locator('.pb-folder[data-folder="favourites"]').textContent(), 'Favourites (1)');
    assert.equal(await page.locator(`.pb-folder[data-folder="${favourite.category}"]`).textContent(), `${favourite.category} (${folderCount - 1})`);

    // Cancel puts back the sound and the identity the browser opened on.
    await page.locator('.pb-foot .btn', { hasText: 'Cancel' }).click();
    await page.waitForFunction(() => !document.querySelector('.modal-patches'));
    await page.waitForFunction((n) => window.__sent.filter((c) => c.name === 'set_all').length === n, loadsBefore + 3);
    await eventually(async () => assert.deepEqual((await server.command('get_params')).value, openedOn));
    assert.deepEqual(JSON.parse((await storage(page))['tamberline.loadedPatch']),
      { name: 'First Light', category: 'Keys', mood: 'Calm', owned: true, path: saved.path });

    await page.reload();
    await page.waitForFunction(() => performance.getEntriesByName('startUp').length > 0);
    await watchStatus(page);
    await page.keyboard.press('F2');
    await page.locator('.pb-folder[data-folder="favourites"]').click();
    assert.deepEqual(await rowNames(page), [favourite.name]);
    assert.equal(await row(page, favourite.name).locator('.pb-star.on').count(), 1);

    // Rename, move, duplicate, copy, delete: each through the back end and the files.
    await page.locator('.pb-folder[data-folder="All"]').click();
    await search(page, 'First Light');
    await row(page, 'First Light').click({ button: 'right' });
    await page.locator('.ctx-item', { hasText: 'Rename…' }).click();
    await page.locator('.pb-ask').fill('Dawn');
    await page.locator('.pb-ask').press('Enter');
    await waitForStatus(page, 'Renamed to Dawn');
    assert.deepEqual(await ownedNames(server), ['Dawn']);
    assert.deepEqual(patchFiles(usersDir(server)), [join(usersDir(server), 'Keys', 'Dawn.tamberline')]);
    await search(page, 'Dawn');
    await row(page, 'Dawn').locator('.pb-move').click();
    await page.locator('.pb-ask-category').selectOption('Pad');
    await page.locator('.modal .btn', { hasText: 'Move' }).last().click();
    await waitForStatus(page, 'Moved Dawn to Pad');
    assert.equal((await listed(server)).find((e) => e.owned).bank, 'Users/Pad');
    assert.deepEqual(patchFiles(usersDir(server)), [join(usersDir(server), 'Pad', 'Dawn.tamberline')]);
    // The list is read again after the move: the row of the moved file is there once its folder is.
    await page.locator('.pb-folder[data-folder="Users/Pad"]').waitFor();
    await row(page, 'Dawn').click({ button: 'right' });
    await page.locator('.ctx-item', { hasText: 'Duplicate' }).click();
    await waitForStatus(page, 'Copied Dawn to Pad');
    assert.deepEqual(await ownedNames(server), ['Dawn', 'Dawn 2']);
    assert.deepEqual(patchFiles(usersDir(server)).sort(), [join(usersDir(server), 'Pad', 'Dawn.tamberline'), join(usersDir(server), 'Pad', 'Dawn_2.tamberline')]);
    // A factory patch: copy only; rename and delete are disabled with their hints.
    const copied = factory.find((e) => e.category === 'Lead');
    await search(page, copied.name);
    await row(page, copied.name).click({ button: 'right' });
    assert.deepEqual(await page.locator('.ctx-item:disabled').evaluateAll((items) => items.map((i) => i.title)),
      ['Factory patches are copied first: Copy to my patches', 'Factory patches cannot be deleted']);
    await page.locator('.ctx-item', { hasText: 'Copy to my patches…' }).click();
    assert.equal(await page.locator('.pb-ask-category').inputValue(), 'Lead');
    await page.locator('.pb-ask-category').selectOption('Bass');
    await page.locator('.modal .btn', { hasText: 'Move' }).last().click();
    await waitForStatus(page, `Copied ${copied.name} to Bass`);
    const copyFile = join(usersDir(server), 'Bass', `${copied.name.replaceAll(' ', '_')}.tamberline`);
    assert.ok(existsSync(copyFile) && existsSync(copied.path), 'the copy is a new file; the factory file stays');
    assert.equal((await listed(server)).find((e) => e.owned && e.name === copied.name).bank, 'Users/Bass');
    await search(page, 'Dawn 2');
    await row(page, 'Dawn 2').locator('.pb-delete').click();
    assert.equal(await page.locator('.modal-confirm .modal-title').textContent(), 'Delete Dawn 2?');
    await page.locator('.modal-confirm .btn', { hasText: 'Delete' }).click();
    await waitForStatus(page, 'Deleted Dawn 2');
    assert.ok(!existsSync(join(usersDir(server), 'Pad', 'Dawn_2.tamberline')));
    assert.deepEqual(await ownedNames(server), [copied.name, 'Dawn'].sort(byName));
    // Dragging a factory patch onto a user folder copies it; the folder list is scrolled to it first.
    const dragged = factory.find((e) => e.category === 'Keys');
    await search(page, dragged.name);
    const target = page.locator('.pb-folder[data-folder="Users/Pad"]');
    await page.waitForFunction(() => document.querySelector('.pb-folder[data-folder="Users/Pad"]')?.textContent === 'Pad (1)');
    await target.scrollIntoViewIfNeeded();
    const source = await row(page, dragged.name).boundingBox();
    const to = await target.boundingBox();
    await page.mouse.move(source.x + 120, source.y + 10);
    await page.mouse.down();
    await page.mouse.move(source.x + 100, source.y + 30, { steps: 3 });
    assert.equal(await page.locator('.pb-drag-ghost').textContent(), `${dragged.name} (copy)`);
    await page.mouse.move(to.x + 20, to.y + 8, { steps: 5 });
    await page.mouse.up();
    await waitForStatus(page, `Copied ${dragged.name} to Pad`);
    assert.ok(existsSync(join(usersDir(server), 'Pad', `${dragged.name.replaceAll(' ', '_')}.tamberline`)));
    await search(page, '');

    // The factory rebuild asks first; it puts back a lost factory file, removes a stray one and leaves the user's patches.
    const lost = factory.find((e) => e.category === 'Bells');
    unlinkSync(lost.path);
    const stray = join(factoryDir(server), 'Bells', 'stray.tamberline');
    writeFileSync(stray, readFileSync(copyFile));
    const userFiles = patchFiles(usersDir(server)).sort();
    await page.locator('.pb-rebuild').click();
    assert.equal(await page.locator('.modal-confirm .modal-title').textContent(), 'Rebuild the factory patches?');
    await page.locator('.modal-confirm .btn', { hasText: 'Cancel' }).click();
    assert.equal((await sent(page, 'generate_factory_bank')).length, 0, 'a cancelled rebuild sends nothing');
    await page.locator('.pb-rebuild').click();
    await page.locator('.modal-confirm .btn', { hasText: 'Yes, reset the factory' }).click();
    await page.waitForFunction(() => document.querySelector('.pb-rebuild').textContent === 'Rebuilding…');
    assert.equal(await page.locator('.pb-rebuild.busy:disabled').count(), 1);
    await page.waitForFunction(() => window.__statuses.some((s) => s.startsWith('Created ')), null, { timeout: 120000 });
    const report = (await page.evaluate(() => window.__statuses)).find((s) => s.startsWith('Created '));
    assert.match(report, new RegExp(`^Created ${factorySize} patches in \\d+ categories$`));
    // The list is read again before the button is given back.
    await page.waitForFunction(() => document.querySelector('.pb-rebuild').textContent === 'Rebuild patches', null, { timeout: 30000 });
    assert.equal(await page.locator('.pb-rebuild:disabled, .pb-rebuild.busy').count(), 0);
    assert.ok(existsSync(lost.path) && !existsSync(stray));
    assert.equal(patchFiles(factoryDir(server)).length, factorySize);
    assert.deepEqual(patchFiles(usersDir(server)).sort(), userFiles);
    assert.equal(await page.locator('.pb-count').textContent(), `${factorySize + userFiles.length} patches`);
    console.log('factory rebuild report:', report);

    // Escape keeps the patch last previewed; saving a factory patch proposes its name and category and writes the user's own copy.
    await search(page, lost.name);
    await row(page, lost.name).click();
    await waitForStatus(page, `Patch: ${lost.name}`);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.modal-patches'));
    assert.deepEqual(JSON.parse((await storage(page))['tamberline.loadedPatch']),
      { name: lost.name, category: lost.category, mood: lost.mood, owned: false, path: lost.path });
    await page.keyboard.press('F1');
    assert.equal(await page.locator('.sp-heading').textContent(), `Save ${lost.name} as your own copy (factory patches are not changed)`);
    assert.deepEqual([await page.locator('.sp-name').inputValue(), await page.locator('.sp-folder').inputValue()], [lost.name, lost.category]);
    const mood = await page.locator('.sp-mood').inputValue();
    await page.locator('.sp-name').press('Enter');
    await waitForStatus(page, `Saved ${lost.name}`);
    const own = (await listed(server)).find((e) => e.owned && e.name === lost.name);
    assert.deepEqual([own.category, own.bank, own.mood], [lost.category, `Users/${lost.category}`, mood]);
    assert.ok(existsSync(join(usersDir(server), lost.category, `${lost.name.replaceAll(' ', '_')}.tamberline`)) && existsSync(lost.path));
  });
});

test('with 2,500 patches a keystroke, a sort and a folder change redraw fast, and only rows in view are made', async () => {
  await withPage(async ({ page, server }) => {
    await factoryInstalled(server);
    // 500 patches of the user's own, through the back end's save.
    const paramsJson = JSON.stringify((await server.command('get_params')).value);
    const folders = ['Pad', 'Bass', 'Lead', 'Keys', 'Bells'];
    const t0 = Date.now();
    for (let i = 0; i < 500; i++) {
      const answer = await server.command('save_patch', { name: `Mine ${String(i).padStart(3, '0')}`, folder: folders[i % 5], mood: 'Warm', paramsJson });
      assert.ok(answer.ok, JSON.stringify(answer));
    }
    console.log('500 saves through the back end (ms):', Date.now() - t0);
    const all = await listed(server);
    assert.equal(all.length, 2500);
    await openPage(page, server.url);
    await page.keyboard.press('F2');
    await page.locator('.pb-row').first().waitFor({ timeout: 60000 });
    assert.equal(await page.locator('.pb-count').textContent(), '2500 patches');
    assert.ok(await page.locator('.pb-row').count() < 80);
    const timed = (action) => page.evaluate(async (a) => {
      const t0 = performance.now();
      if (a === 'search') { const s = document.querySelector('.pb-search'); s.value = 'solo'; s.dispatchEvent(new Event('input')); }
      if (a === 'sort') { const s = document.querySelector('.pb-sort'); s.value = 'category'; s.dispatchEvent(new Event('change')); }
      if (a === 'folder') document.querySelector('.pb-folder[data-folder="Bass"]').click();
      const drawn = performance.now() - t0;
      await new Promise((r) => requestAnimationFrame(() => r()));
      return { drawn, painted: performance.now() - t0 };
    }, action);
    const figures = { search: await timed('search') };
    const solo = all.filter((e) => [e.name, e.bank, e.category, e.designer].some((t) => t.toLowerCase().includes('solo'))).length;
    assert.equal(await page.locator('.pb-count').textContent(), `${solo} patches`);
    await page.locator('.pb-search').fill('');
    Object.assign(figures, { sort: await timed('sort'), folder: await timed('folder') });
    console.log('patch browser, 2500 entries (ms):', JSON.stringify(figures));
    assert.equal(await page.locator('.pb-count').textContent(), `${all.filter((e) => e.category === 'Bass' && !e.owned).length} patches`);
    assert.ok(await page.locator('.pb-row').count() < 80);
    await page.locator('.pb-row').first().click();
    await page.waitForFunction(() => document.querySelector('.status-line').textContent.startsWith('Patch: '));
    const step = await page.evaluate(() => new Promise((resolve) => {
      const line = document.querySelector('.status-line');
      const first = line.textContent;
      const t0 = performance.now();
      const rebuilds = performance.getEntriesByName('rebuildPanels').length;
      const sends = window.__sent.length;
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
      const marked = performance.now() - t0;
      const wait = () => {
        if (line.textContent === first) return setTimeout(wait, 2);
        const at = (name) => window.__sent.slice(sends).find((c) => c.name === name)?.t - t0;
        const rebuild = performance.getEntriesByName('rebuildPanels').slice(rebuilds)[0];
        resolve({ marked, read: at('set_all') - at('load_tampatch'), engine: rebuild?.startTime - t0 - at('set_all'),
          rebuild: rebuild?.duration, loaded: performance.now() - t0 });
      };
      wait();
    }));
    const ms = (n) => n?.toFixed(1);
    console.log('arrow step (ms): row marked', ms(step.marked), ', file read', ms(step.read), ', set_all', ms(step.engine),
      ', panel rebuild', ms(step.rebuild), ', patch loaded', ms(step.loaded));
  });
});

test('the browser opened again shows the list it read before and then the library as it is now', async () => {
  await withPage(async ({ page, server }) => {
    await factoryInstalled(server, 240000);
    await openPage(page, server.url);
    await page.keyboard.press('F2');
    await page.locator('.pb-count', { hasText: `${factorySize} patches` }).waitFor({ timeout: 60000 });
    await page.keyboard.press('Escape');
    const paramsJson = JSON.stringify((await server.command('get_params')).value);
    assert.ok((await server.command('save_patch', { name: 'Aaa Fresh', folder: 'Pad', mood: 'Warm', paramsJson })).ok);
    await page.keyboard.press('F2');
    await page.locator('.pb-count', { hasText: `${factorySize + 1} patches` }).waitFor();
    assert.equal(await page.locator('.pb-folder[data-folder="Users/Pad"]').textContent(), 'Pad (1)');
    await search(page, 'aaa fresh');
    assert.deepEqual(await rowNames(page), ['Aaa Fresh']);
    await page.keyboard.press('Escape');
    // A file removed behind the page's back leaves the list at the next opening.
    const [mine] = (await listed(server)).filter((e) => e.owned);
    unlinkSync(mine.path);
    await page.keyboard.press('F2');
    await page.locator('.pb-count', { hasText: `${factorySize} patches` }).waitFor();
    await search(page, 'aaa fresh');
    assert.equal(await page.locator('.pb-row').count(), 0);
  });
});

test('the page reads the patch list once it has started: the first opening shows that list at once, then the library as it is now', async () => {
  await withPage(async ({ page, server }) => {
    await factoryInstalled(server, 240000);
    // The page's clock when each listing's answer came in.
    await page.addInitScript(() => {
      window.__listed = [];
      const original = window.fetch.bind(window);
      window.fetch = async (input, init) => {
        const answer = await original(input, init);
        if (typeof init?.body === 'string' && init.body.includes('"list_tampatches"')) answer.clone().text().then(() => window.__listed.push(performance.now()));
        return answer;
      };
    });
    await openPage(page, server.url);
    await page.waitForFunction(() => window.__listed.length === 1, null, { timeout: 30000 });
    assert.equal((await sent(page, 'list_tampatches')).length, 1, 'one read, before any opening');
    const paramsJson = JSON.stringify((await server.command('get_params')).value);
    assert.ok((await server.command('save_patch', { name: 'Aaa Fresh', folder: 'Pad', mood: 'Warm', paramsJson })).ok);
    // The count as the first rows are drawn, and every count after it.
    await page.evaluate(() => {
      window.__counts = [];
      new MutationObserver(() => {
        const count = document.querySelector('.modal-patches .pb-row') && document.querySelector('.pb-count')?.textContent;
        if (count && window.__counts.at(-1) !== count) window.__counts.push(count);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await page.keyboard.press('F2');
    await page.locator('.pb-count', { hasText: `${factorySize + 1} patches` }).waitFor();
    assert.deepEqual(await page.evaluate(() => window.__counts), [`${factorySize} patches`, `${factorySize + 1} patches`]);
    assert.equal((await sent(page, 'list_tampatches')).length, 2);
  });
});

test('arrow keys walk past the rows drawn at first: the list scrolls along, the row keeps its mark and focus, and a search refills rows in place', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await watchStatus(page);
    await factoryInstalled(server);
    const names = (await listed(server)).map((e) => e.name).sort(byName);
    await page.keyboard.press('F2');
    await page.locator('.modal-patches .pb-row').first().waitFor();
    const drawn = await page.locator('.pb-row').count();
    await page.locator('.pb-row').first().click();
    await waitForStatus(page, `Patch: ${names[0]}`);
    // Each press loads its patch; the later one wins, so only the last needs waiting for.
    const steps = drawn + 12;
    for (let i = 0; i < steps; i++) await page.keyboard.press('ArrowDown');
    await waitForStatus(page, `Patch: ${names[steps]}`, 15000);
    // The back end holds the last patch it was sent, as the page does, whatever order the sends were handled in.
    const held = (await server.command('get_params')).value;
    const last = (await sent(page, 'set_all')).at(-1).args.params;
    const close = (a, b) => (typeof a === 'number' && typeof b === 'number' ? Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(a))
      : a && b && typeof a === 'object' ? Object.keys(b).every((k) => close(a[k], b[k])) : a === b);
    assert.ok(['oscs', 'arp', 'seq', 'fx'].every((key) => close(held[key], last[key])), 'the back end holds the last patch sent');
    assert.equal(await page.locator('.pb-selected').textContent(), `Selected: ${names[steps]}`);
    const seen = () => page.evaluate(() => {
      const scroller = document.querySelector('.pb-scroll').getBoundingClientRect();
      const marked = [...document.querySelectorAll('.pb-row.selected')];
      const r = marked[0]?.getBoundingClientRect();
      return { marked: marked.map((m) => m.querySelector('.pb-name').textContent), inView: !!r && r.top >= scroller.top - 1 && r.bottom <= scroller.bottom + 1,
        focused: document.activeElement === marked[0], rows: document.querySelectorAll('.pb-row').length };
    });
    const down = await seen();
    assert.deepEqual(down.marked, [names[steps]]);
    assert.ok(down.inView && down.focused, JSON.stringify(down));
    assert.ok(down.rows < 80, `${down.rows} rows made`);

    // Scrolled far away and back, the selected row is marked again where it stands.
    await page.locator('.pb-scroll').evaluate((s) => { s.scrollTop = s.scrollHeight; });
    await page.waitForFunction((name) => [...document.querySelectorAll('.pb-name')].some((n) => n.textContent === name), names.at(-1));
    assert.equal(await page.locator('.pb-row.selected').count(), 0);
    await page.keyboard.press('ArrowUp');
    await waitForStatus(page, `Patch: ${names[steps - 1]}`);
    const up = await seen();
    assert.deepEqual(up.marked, [names[steps - 1]]);
    assert.ok(up.inView && up.focused, JSON.stringify(up));

    // A search keeps the row elements and fills them with what matches; the focused row lets go of the
    // entry that left, and every row answers for the entry it now shows.
    const before = await page.locator('.pb-row').elementHandles();
    await search(page, 'bass');
    const bass = (await listed(server)).filter((e) => [e.name, e.bank, e.category, e.designer].some((t) => t.toLowerCase().includes('bass')))
      .map((e) => e.name).sort(byName);
    const shownNow = await rowNames(page);
    const at = bass.indexOf(shownNow[0]);
    assert.deepEqual(shownNow, bass.slice(at, at + shownNow.length), 'a run of the matches, where the scroll stands');
    assert.ok(await before[0].evaluate((r) => r.isConnected), 'the first row element is still in use');
    await page.locator('.pb-scroll').evaluate((s) => { s.scrollTop = 0; });
    await page.waitForFunction((name) => document.querySelector('.pb-name')?.textContent === name, bass[0]);
    await page.locator('.pb-row').nth(1).click();
    await waitForStatus(page, `Patch: ${bass[1]}`);
    assert.equal(await page.locator('.pb-detail-name').textContent(), bass[1]);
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

// A 1 × 1 PNG picture.
const tinyPng = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');

test('a soundbank exported to a typed folder comes back in through a dropped file and its password; its texts stay plain text', async () => {
  await withPage(async ({ page, server, browser }) => {
    await browser.context.addInitScript(shellWithDrops);
    await factoryInstalled(server);
    const paramsJson = JSON.stringify((await server.command('get_params')).value);
    assert.ok((await server.command('save_patch', { name: 'Mine', folder: 'Lead', mood: 'Dark', paramsJson })).ok);
    const picture = join(server.dataDir, 'cover.png');
    writeFileSync(picture, tinyPng);
    await openPage(page, server.url);
    await watchStatus(page);
    const drop = (paths) => page.evaluate((p) => window.__deliverShell('shell:drag-drop', { paths: p }), paths);

    // A dropped file that is no soundbank.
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
    await page.locator('.pb-export').click();
    await waitForStatus(page, 'Select patches, or right-click a folder to export it whole');
    // Ctrl-click picks patches for export.
    await search(page, 'Mine');
    await row(page, 'Mine').click({ modifiers: ['Control'] });
    await waitForStatus(page, '1 patch selected for export');
    await page.locator('.pb-export').click();
    await page.locator('.modal-tam').waitFor();
    assert.equal(await page.locator('.tam-name').inputValue(), 'My Soundbank');
    await page.locator('.modal-tam .btn', { hasText: 'Cancel' }).click();
    await search(page, '');

    // The folder's menu exports it whole.
    await page.locator('.pb-folder[data-folder="Users/Lead"]').scrollIntoViewIfNeeded();
    await page.locator('.pb-folder[data-folder="Users/Lead"]').click({ button: 'right' });
    await page.locator('.ctx-item', { hasText: 'Export as soundbank (.tam)…' }).click();
    await page.locator('.modal-tam').waitFor();
    assert.equal(await page.locator('.tam-intro').textContent(), '1 patch will be packed into one encrypted .tam soundbank.');
    assert.equal(await page.locator('.tam-name').inputValue(), 'Lead');
    assert.equal(await page.locator('.tam-destination').inputValue(), (await server.command('default_export_dir')).value);
    // A picture dropped together with a .tam only sets the cover.
    await page.evaluate(() => window.__deliverShell('shell:drag-enter', null));
    assert.equal(await page.locator('.tam-cover.drop-over').count(), 1);
    await drop(['/tmp/x/bank.tam', picture]);
    await page.locator('.tam-cover img').waitFor();
    assert.ok((await page.locator('.tam-cover img').getAttribute('src')).startsWith('data:image/jpeg;base64,'));
    assert.equal((await sent(page, 'read_image')).at(-1).args.path, picture);
    assert.equal((await sent(page, 'inspect_tam')).length, 1, 'only the first drop was inspected');
    assert.equal(await page.locator('.tam-cover.drop-over').count(), 0);
    await page.locator('.tam-legal-on').check();
    await screenshots(page, 'export');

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
    await exportButton.click();
    assert.equal(await errorLine.textContent(), 'Write the legal statement, or untick it.');
    assert.equal((await sent(page, 'export_tam')).length, 0);
    // Texts holding markup, and a destination typed by hand.
    // (A bank name holds no "/": the bank's folder key would split there.)
    const bankName = '<i>Night & <b onclick="window.__hacked=1">Day';
    const author = '<img src=x onerror="window.__hacked=1">';
    const description = 'First line\n<script>window.__hacked=1</script>\n  indented';
    const legal = '<b>Terms</b>\nYou may <u>play</u> these.';
    await page.locator('.tam-name').fill(bankName);
    await page.locator('.tam-author-field').fill(author);
    await page.locator('.tam-description').fill(description);
    await page.locator('.tam-legal').fill(legal);
    const destination = join(server.dataDir, 'typed', 'out');
    await page.locator('.tam-destination').fill(destination);
    await exportButton.click();
    await page.waitForFunction(() => window.__statuses.some((s) => s.startsWith('Exported to ')), null, { timeout: 30000 });
    const call = (await sent(page, 'export_tam')).at(-1);
    assert.deepEqual([call.args.kind, call.args.password, call.args.legal, call.args.destination, call.args.paths.length],
      ['user', 'secret', legal, destination, 1]);
    const exported = (await page.evaluate(() => window.__statuses)).find((s) => s.startsWith('Exported to ')).slice('Exported to '.length);
    assert.ok(exported.startsWith(`${destination}/`) && exported.endsWith('.tam') && existsSync(exported), exported);
    assert.equal(JSON.parse((await storage(page))['tamberline.tamExportDir']), destination);
    assert.equal(await page.locator('.modal-tam').count(), 0);

    // The file dropped on the window opens the import; every text of the bank is shown as written.
    await drop([exported]);
    await page.locator('.modal-tam .tam-title').waitFor();
    const plain = async (selector, text) => {
      const shown = page.locator(`.modal-tam ${selector}`);
      assert.equal(await shown.textContent(), text);
      assert.equal(await shown.evaluate((e) => e.children.length), 0, `${selector} holds no elements`);
    };
    await plain('.tam-title', bankName);
    await plain('.tam-author', `by ${author}`);
    await plain('.tam-description-text', description);
    await plain('.tam-terms', legal);
    assert.equal(await page.locator('.modal-tam .tam-terms').evaluate((e) => getComputedStyle(e).whiteSpace), 'pre-wrap');
    assert.equal(await page.locator('.modal-tam .tam-description-text').evaluate((e) => getComputedStyle(e).whiteSpace), 'pre-wrap');
    assert.ok((await page.locator('.modal-tam .tam-cover img').getAttribute('src')).startsWith('data:image/jpeg;base64,'));
    await screenshots(page, 'import');
    const importButton = page.locator('.modal-tam .btn', { hasText: /^Import$/ });
    assert.equal(await importButton.isEnabled(), false);
    await page.locator('.modal-tam .tam-password').fill('wrong');
    assert.equal(await importButton.isEnabled(), false, 'the terms are not approved yet');
    await page.locator('.tam-sign').click();
    assert.equal(await page.locator('.tam-sign.signed').textContent(), '✓ Approved');
    await importButton.click();
    await page.waitForFunction(() => document.querySelector('.modal-tam .tam-error')?.textContent);
    assert.equal(await page.locator('.modal-tam .tam-error').textContent(), 'wrong password (or the bank is damaged)');
    assert.equal(await importButton.isEnabled(), true);
    assert.equal(patchFiles(usersDir(server)).length, 1, 'a wrong password writes nothing');
    await page.locator('.modal-tam .tam-password').fill('secret');
    await page.locator('.modal-tam .tam-password').press('Enter');
    await waitForStatus(page, `Imported 1 patch from ${bankName}`, 30000);
    const call2 = (await sent(page, 'import_tam')).at(-1);
    assert.equal(call2.args.approved, legal);
    // The patches name the folder the import claimed: the bank's name made a file name.
    const bankFolder = bankName.replace(/[^\p{L}\p{N} ._-]/gu, '_');
    const imported = (await listed(server)).filter((e) => e.bank === `Users/${bankFolder}`);
    assert.deepEqual(imported.map((e) => [e.name, e.category, e.owned]), [['Mine', 'Lead', true]]);
    assert.ok(existsSync(imported[0].path) && imported[0].path.startsWith(usersDir(server)));
    assert.equal(patchFiles(usersDir(server)).length, 2);
    // The browser shows the new bank's folder; the details show its name and cover as plain text and a picture.
    await page.waitForFunction((k) => document.querySelector('.pb-folder.selected')?.dataset.folder === k, `Users/${bankFolder}`);
    assert.deepEqual(await rowNames(page), ['Mine']);
    await page.locator('.pb-row').first().click();
    await waitForStatus(page, 'Patch: Mine');
    assert.equal(await page.locator('.pb-bank').textContent(), `Soundbank: ${bankName}`);
    await page.locator('.pb-cover img').waitFor();
    assert.ok((await page.locator('.pb-cover img').getAttribute('src')).startsWith('data:image/'));
    assert.equal(await page.evaluate(() => window.__hacked), undefined);

    // A factory folder goes out with the built-in key; coming back it still asks for some password text, and no approval.
    const organ = (await listed(server)).filter((e) => e.category === 'Organ' && !e.owned).length;
    await page.locator('.pb-folder[data-folder="Organ"]').scrollIntoViewIfNeeded();
    await page.locator('.pb-folder[data-folder="Organ"]').click({ button: 'right' });
    await page.locator('.ctx-item', { hasText: 'Export as soundbank (.tam)…' }).click();
    await page.locator('.modal-tam .tam-password:disabled').waitFor();
    assert.equal(await page.locator('.tam-intro').textContent(), `${organ} patches will be packed into one encrypted .tam soundbank.`);
    assert.equal(await page.locator('.tam-password').getAttribute('placeholder'), 'Factory patches use the built-in key');
    assert.equal(await page.locator('.tam-destination').inputValue(), destination, 'the typed folder is remembered');
    await page.locator('.tam-legal-on').uncheck();
    await exportButton.click();
    await page.waitForFunction(() => window.__statuses.filter((s) => s.startsWith('Exported to ')).length === 2, null, { timeout: 30000 });
    const factoryCall = (await sent(page, 'export_tam')).at(-1).args;
    assert.deepEqual([factoryCall.kind, factoryCall.password, factoryCall.legal, factoryCall.paths.length], ['factory', null, null, organ]);
    const factoryBank = join(destination, 'Organ.tam');
    assert.ok(existsSync(factoryBank));
    await drop([factoryBank]);
    await page.locator('.modal-tam .tam-count').waitFor();
    assert.equal(await page.locator('.modal-tam .tam-count').textContent(), `${organ} patches · will be added to Users › Organ`);
    assert.equal(await page.locator('.modal-tam .tam-sign').count(), 0);
    assert.equal(await importButton.isEnabled(), false);
    await page.locator('.modal-tam .tam-password').fill('x');
    assert.equal(await importButton.isEnabled(), true);
    await importButton.click();
    await waitForStatus(page, `Imported ${organ} patches from Organ`, 30000);
    assert.equal((await listed(server)).filter((e) => e.bank === 'Users/Organ' && e.owned).length, organ);
    await page.waitForFunction(() => document.querySelector('.pb-folder.selected')?.dataset.folder === 'Users/Organ');
  });
});
