// The current patch's name in the browser's footer and the title bar, the context menu's Escape, and what the
// save dialog offers for a patch whose file has gone, against the real back end and its data folder.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { closeChromium, openPage, sent, storage, watchStatus, waitForStatus, withPage } from './harness.mjs';

after(closeChromium);

const factoryDir = (server) => join(server.dataDir, 'patches', 'factory');

async function factoryInstalled(server, timeout = 60000) {
  const stamp = join(factoryDir(server), 'bank-version.txt');
  for (const end = Date.now() + timeout; Date.now() < end; await new Promise((r) => setTimeout(r, 50)))
    if (existsSync(stamp)) return;
  throw new Error('the factory bank was not installed');
}

const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
const row = (page, name) => page.locator('.pb-row', { has: page.locator('.pb-name', { hasText: exactly(name) }) });
const loadedPatch = async (page) => JSON.parse((await storage(page))['tamberline.loadedPatch'] ?? 'null');

async function openBrowser(page) {
  await page.keyboard.press('F2');
  await page.locator('.modal-patches .pb-row').first().waitFor();
}

test('Escape closes a row\'s context menu first and the browser only at the second press', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await factoryInstalled(server);
    await openBrowser(page);
    await page.locator('.pb-row').first().click({ button: 'right' });
    await page.locator('.ctx-menu').waitFor();
    const menu = await page.locator('.ctx-menu').evaluate((m) => ({ z: getComputedStyle(m).zIndex, width: m.getBoundingClientRect().width }));
    assert.equal(menu.z, '400');
    assert.ok(menu.width >= 190, `menu ${menu.width} px wide`);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.ctx-menu').count(), 0, 'the menu is closed');
    assert.equal(await page.locator('.modal-patches').count(), 1, 'the browser stays open');
    // With the menu gone the arrow keys move the selection again, and Escape closes the browser.
    await page.keyboard.press('ArrowDown');
    await page.locator('.pb-row.selected').waitFor();
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.modal-patches'));
  });
});

test('the loaded patch is named in the browser\'s footer and the title bar, and stays named after a reload', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await watchStatus(page);
    await factoryInstalled(server);
    assert.equal(await page.locator('.tb-patch-name').isVisible(), false, 'nothing loaded yet: no name');
    await openBrowser(page);
    assert.equal(await page.locator('.pb-selected').textContent(), 'No patch selected');
    const first = page.locator('.pb-row').nth(2);
    const name = await first.locator('.pb-name').textContent();
    await first.click();
    await waitForStatus(page, `Patch: ${name}`);
    assert.equal(await page.locator('.pb-selected').textContent(), `Selected: ${name}`);
    assert.equal(await page.locator('.tb-patch-name').textContent(), name);
    // The outcome stays readable: the audio status, renewed every second, does not replace it at once.
    await page.waitForTimeout(2500);
    assert.equal(await page.locator('.status-line').textContent(), `Patch: ${name}`);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.modal-patches'));
    assert.equal(await page.locator('.tb-patch-name').textContent(), name);
    // Opening the browser again names what is loaded before anything is clicked.
    await openBrowser(page);
    assert.equal(await page.locator('.pb-selected').textContent(), `Selected: ${name}`);
    await page.keyboard.press('Escape');

    await page.reload();
    await page.waitForFunction(() => performance.getEntriesByName('startUp').length > 0);
    assert.equal(await page.locator('.tb-patch-name').textContent(), name);
    const title = await page.locator('.tb-patch-name').boundingBox();
    const bar = await page.locator('.titlebar').boundingBox();
    assert.ok(title.y >= bar.y && title.y + title.height <= bar.y + bar.height, 'the name lies inside the title bar');
  });
});

test('the save dialog offers to overwrite only a patch whose file still exists', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await watchStatus(page);
    await page.keyboard.press('F1');
    await page.locator('.sp-name').fill('Kinetic Lead 1');
    await page.locator('.sp-folder').selectOption('Lead');
    await page.locator('.sp-name').press('Enter');
    await waitForStatus(page, 'Saved Kinetic Lead 1');
    const saved = await loadedPatch(page);
    assert.ok(saved.path && existsSync(saved.path), `stored path ${saved.path}`);
    assert.equal(await page.locator('.tb-patch-name').textContent(), 'Kinetic Lead 1');

    const heading = async () => {
      await page.keyboard.press('F1');
      await page.locator('.modal-save').waitFor();
      const text = await page.locator('.sp-heading').textContent();
      const fields = [await page.locator('.sp-name').inputValue(), await page.locator('.sp-folder').inputValue()];
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('.modal-save'));
      return [text, ...fields];
    };
    assert.deepEqual(await heading(), ['Save Kinetic Lead 1 (overwrites your patch)', 'Kinetic Lead 1', 'Lead']);

    // The file goes behind the page's back: the dialog saves it anew under its name and folder.
    rmSync(saved.path);
    assert.deepEqual(await heading(), ['Save your patch', 'Kinetic Lead 1', 'Lead']);

    // A stored identity from before paths were kept is looked up in the listing.
    await page.evaluate((p) => localStorage.setItem('tamberline.loadedPatch', JSON.stringify(p)),
      { name: 'Kinetic Lead 1', category: 'Lead', mood: 'Bright', owned: true });
    assert.equal((await heading())[0], 'Save your patch');
    const again = await server.command('save_patch', { name: 'Kinetic Lead 1', folder: 'Lead', mood: 'Bright', paramsJson: JSON.stringify((await server.command('get_params')).value) });
    assert.ok(again.ok, JSON.stringify(again));
    assert.equal((await heading())[0], 'Save Kinetic Lead 1 (overwrites your patch)');
    assert.ok(readdirSync(join(server.dataDir, 'patches', 'Users', 'Lead')).length === 1);
    assert.equal((await sent(page, 'save_patch')).length, 1, 'looking never writes');
  });
});
