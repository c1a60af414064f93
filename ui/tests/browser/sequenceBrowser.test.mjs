// The sequence browser and save dialog against the real library in the temporary data folder.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { closeChromium, ensureOutputDir, openPage, watchStatus, waitForStatus, withPage } from './harness.mjs';

after(closeChromium);

const dialog = (page) => page.locator('.seq-browser');
const seqOf = async (server) => (await server.command('get_params')).value.seq;
const userEntries = async (server) => (await server.command('list_sequences')).value.filter((e) => e.origin === 'user');

test('the browser lists 500 factory sequences in 20 genres; Cancel restores the sequence of before', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await watchStatus(page);
    const before = await seqOf(server);
    await page.locator('.seq-group .seq-browse').click();
    await page.waitForFunction(() => document.querySelectorAll('.seq-browser .seq-entry').length > 0);
    assert.equal(await dialog(page).locator('.seq-entry').count(), 500);
    const genres = await dialog(page).locator('.seq-genre').allTextContents();
    assert.equal(genres.length, 21);
    assert.equal(genres[0], 'All (500)');
    assert.equal(genres.slice(1).reduce((sum, g) => sum + Number(/\((\d+)\)$/.exec(g)[1]), 0), 500);

    await dialog(page).locator('.seq-genre').nth(2).click();
    const genre = (await dialog(page).locator('.seq-genre.selected').textContent()).replace(/ \(\d+\)$/, '');
    const rows = dialog(page).locator('.seq-entry');
    assert.ok((await rows.count()) > 0);
    for (const g of await dialog(page).locator('.seq-entry-genre').allTextContents()) assert.equal(g, genre);
    // Two auditions, then Cancel.
    for (const n of [0, 1]) {
      const name = await rows.nth(n).locator('.seq-entry-name').textContent();
      await rows.nth(n).locator('.seq-entry-name').click();
      await waitForStatus(page, `Sequence: ${name} (auditioning)`);
      const loaded = await seqOf(server);
      assert.deepEqual([loaded.name, loaded.enabled], [name, true]);
    }
    await dialog(page).locator('.seq-search').fill('BASS');
    for (const row of await dialog(page).locator('.seq-entry').all()) {
      const text = (await row.textContent()).toLowerCase();
      assert.ok(text.includes('bass'), text);
    }
    await page.locator('.seq-browser .btn', { hasText: 'Cancel' }).click();
    await waitForStatus(page, 'Cancelled');
    const restored = await seqOf(server);
    assert.deepEqual([restored.enabled, restored.tracks.map((t) => t.steps.map((s) => s.on))], [before.enabled, before.tracks.map((t) => t.steps.map((s) => s.on))]);
    assert.equal(restored.name ?? '', before.name ?? '');
    assert.equal(await page.locator('.seq-browser').count(), 0);
  });
});

test('save, rename and remove work on the user files; Keep leaves the audition in the patch', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await watchStatus(page);
    await page.locator('.seq-group .seq-tool', { hasText: 'Random' }).click();
    // A blank new genre keeps the dialog open.
    await page.locator('.seq-group .seq-save').click();
    const save = page.locator('.seq-save');
    await save.locator('.seq-save-name').fill('Night Drive');
    await save.locator('select.seq-save-genre').selectOption({ label: 'New genre\u2026' });
    assert.equal(await save.locator('.seq-save-new-genre').isVisible(), true);
    await save.locator('.btn.primary').click();
    await waitForStatus(page, 'A sequence needs a name and a genre');
    await save.locator('.seq-save-new-genre').fill('  My Grooves ');
    await save.locator('.btn.primary').click();
    await waitForStatus(page, 'Saved sequence Night Drive in My Grooves');
    let mine = await userEntries(server);
    assert.deepEqual(mine.map((e) => [e.name, e.genre]), [['Night Drive', 'My Grooves']]);
    assert.equal(await page.locator('.seq-group .seq-name').textContent(), 'Night Drive');
    assert.equal(await page.locator('.seq-group .seq-tag').textContent(), 'User Seq');

    await page.locator('.seq-group .seq-browse').click();
    await page.waitForFunction(() => document.querySelectorAll('.seq-browser .seq-entry').length > 0);
    await dialog(page).locator('.seq-genre', { hasText: 'My Grooves' }).click();
    await dialog(page).locator('.seq-origin', { hasText: 'Factory Seq' }).click();
    assert.equal(await dialog(page).locator('.seq-empty').textContent(), 'Nothing matches');
    await dialog(page).locator('.seq-origin', { hasText: 'User Seq' }).click();
    assert.deepEqual(await dialog(page).locator('.seq-genre').allTextContents(), ['All (1)', 'My Grooves (1)']);
    const row = dialog(page).locator('.seq-entry');
    await row.locator('.seq-entry-name').click();
    await waitForStatus(page, 'Sequence: Night Drive (auditioning)');
    await row.locator('.seq-rename').click();
    const rename = page.locator('.seq-save');
    assert.equal(await rename.locator('.seq-save-name').inputValue(), 'Night Drive');
    await rename.locator('.seq-save-name').fill('Night Ride');
    await rename.locator('.seq-save-name').press('Enter');
    await waitForStatus(page, 'Renamed to Night Ride');
    mine = await userEntries(server);
    assert.deepEqual(mine.map((e) => e.name), ['Night Ride']);
    assert.equal(await dialog(page).locator('.seq-entry.selected .seq-entry-name').textContent(), 'Night Ride');

    const dir = ensureOutputDir();
    for (const [width, height] of [[1200, 1000], [760, 620]]) {
      await page.setViewportSize({ width, height });
      const path = join(dir, `sequence-browser-${width}x${height}.png`);
      await page.screenshot({ path });
      console.log(`screenshot: ${path}`);
    }
    await page.setViewportSize({ width: 1200, height: 1000 });

    await row.locator('.seq-remove').click();
    await page.locator('.modal-confirm .btn.primary').click();
    await waitForStatus(page, 'Removed Night Ride');
    assert.deepEqual(await userEntries(server), []);
    assert.equal(await dialog(page).locator('.seq-empty').textContent(), 'No user sequences yet: save one from the Sequencer.');

    // Keep after a factory audition leaves it in the patch, switched on.
    await dialog(page).locator('.seq-origin', { hasText: 'All' }).click();
    await dialog(page).locator('.seq-genre').first().click();
    const first = dialog(page).locator('.seq-entry').first();
    const name = await first.locator('.seq-entry-name').textContent();
    await first.locator('.seq-entry-name').click();
    await waitForStatus(page, `Sequence: ${name} (auditioning)`);
    await dialog(page).locator('.btn.primary', { hasText: 'Keep' }).click();
    await waitForStatus(page, `Sequence: ${name}`);
    const kept = await seqOf(server);
    assert.deepEqual([kept.name, kept.enabled], [name, true]);
    assert.equal(await page.locator('.seq-group .seq-name').textContent(), name);
    assert.equal(await page.locator('.seq-group .seq-tag').textContent(), 'Factory Seq');
  });
});
