// Themes, the Skins, Settings and About dialogs, and every language, against the real back end.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { build } from 'esbuild';
import { closeChromium, ensureOutputDir, openPage, sent, storage, startNullSink, waitStarted, withPage } from './harness.mjs';

after(closeChromium);

const withExtraRules = new Set(('tcblack classic matrix linux cartoon highvis western mars tropical france pizza rockies iceland sugar ' +
  'halloween christmas easter lightning metallic underwater aliens bloody channel sunny purplerain rainforest 8bit moon america ' +
  'pattaya burgers sushi amiga msx colecovision zx-spectrum catlife doglife mario cs chess win10 winvista win95 osx-mavericks ' +
  'osx-leopard osx-tiger').split(' '));

const themeState = (page) => page.evaluate(() => ({
  skin: document.documentElement.dataset.skin,
  theme: document.documentElement.dataset.theme,
  scheme: document.documentElement.style.colorScheme,
  extra: document.getElementById('skin-extra')?.textContent ?? null,
  stored: localStorage.getItem('tamberline.skin'),
}));

const fontFiles = (page) => page.evaluate(() => performance.getEntriesByType('resource')
  .map((e) => new URL(e.name).pathname).filter((p) => p.startsWith('/fonts/')).map((p) => p.slice(7)));

test('every theme applies through Skins with its attributes and rules; a contact sheet shows all 89', async () => {
  await withPage(async ({ page, server, browser }) => {
    await openPage(page, server.url);
    await page.keyboard.press('F10');
    const ids = await page.locator('.skin-swatch').evaluateAll((s) => s.map((e) => e.dataset.skin));
    const names = await page.locator('.skin-swatch .skin-name').allTextContents();
    assert.equal(ids.length, 89);
    assert.deepEqual([ids[0], ids[88], names[0]], ['holvane', 'ubuntu-dapper', 'Holvane Blue (default)']);
    assert.equal(await page.locator('.skin-swatch.selected').getAttribute('data-skin'), 'holvane');
    await page.keyboard.press('Escape');
    // A quarter-size shot straight from the browser, which keeps 89 of them quick.
    const cdp = await browser.context.newCDPSession(page);
    const shot = async () => (await cdp.send('Page.captureScreenshot', {
      format: 'jpeg', quality: 75, clip: { x: 0, y: 0, width: 1200, height: 1000, scale: 0.25 },
    })).data;
    const shots = [];
    const menusOutside = [];
    for (let i = 0; i < ids.length; i++) {
      await page.keyboard.press('F10');
      await page.locator('.skin-swatch').nth(i).click();
      await page.locator('.modal-skins .btn.primary').click();
      const state = await themeState(page);
      const dark = state.theme === 'dark';
      assert.deepEqual({ skin: state.skin, stored: state.stored, scheme: state.scheme }, { skin: ids[i], stored: JSON.stringify(ids[i]), scheme: dark ? 'dark' : 'light' });
      assert.equal(state.extra !== null, withExtraRules.has(ids[i]), `${ids[i]} extra rules`);
      await page.evaluate(() => document.fonts.ready);
      // The theme's fonts and spacing move the language button; its menu still opens inside the window.
      await page.locator('.lang-btn').click();
      const menu = await page.locator('.lang-menu').evaluate((m) => {
        const r = m.getBoundingClientRect();
        return r.left >= 0 && r.top >= 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight ? null : `${Math.round(r.left)}..${Math.round(r.right)}`;
      });
      if (menu) menusOutside.push(`${ids[i]}: ${menu}`);
      await page.locator('.lang-btn').click();
      shots.push({ id: ids[i], name: names[i], png: await shot() });
    }
    assert.deepEqual(menusOutside, [], 'the language menu inside the window in every theme');
    // The sheet: each shot at a quarter of its size, with the theme's name.
    const sheet = await browser.context.newPage();
    await sheet.setViewportSize({ width: 2400, height: 400 });
    await sheet.setContent(`<body style="margin:0;background:#222;font:12px sans-serif;color:#eee;display:grid;grid-template-columns:repeat(8,300px)">${
      shots.map((s, i) => `<figure style="margin:0;padding:2px"><img style="width:296px;height:247px;display:block" src="data:image/jpeg;base64,${s.png}"><figcaption>${i + 1} ${s.id} — ${s.name}</figcaption></figure>`).join('')}</body>`);
    await sheet.waitForFunction(() => [...document.images].every((img) => img.complete));
    const dir = ensureOutputDir();
    await sheet.screenshot({ path: join(dir, 'themes-contact-sheet.png'), fullPage: true });
    await sheet.close();
    console.log(`contact sheet: ${join(dir, 'themes-contact-sheet.png')}`);
  });
});

test('a custom theme\'s second panel colour reaches the dialog heads and the patch list\'s header', async () => {
  await withPage(async ({ page, server }) => {
    await page.goto(`${server.origin}/fonts/LICENSE-fonts.txt`);
    await page.evaluate(() => {
      localStorage.setItem('tamberline.customSkins', JSON.stringify([{ id: 'mine', name: 'Mine', dark: true,
        vars: { bg: '#101010', panel: '#202020', 'panel-alt': '#303030', fg: '#F0F0F0', 'fg-dim': '#C0C0C0', accent: '#3080F0', 'panel-2': '#123456' } }]));
      localStorage.setItem('tamberline.skin', JSON.stringify('mine'));
    });
    await openPage(page, server.url);
    await page.keyboard.press('F1');
    assert.equal(await page.locator('.modal-save .modal-head').evaluate((h) => getComputedStyle(h).backgroundColor), 'rgb(18, 52, 86)');
  });
});

test('a font stack keeps only the families the system has, and text is drawn as the whole stack draws it', async () => {
  await withPage(async ({ page, server }) => {
    await page.goto(`${server.origin}/fonts/LICENSE-fonts.txt`);
    await page.evaluate(() => {
      localStorage.setItem('tamberline.customSkins', JSON.stringify([{ id: 'mine', name: 'Mine', dark: true,
        vars: { 'font-ui': "'No Such Face', 'DejaVu Sans', 'Rubik Variable', serif", 'font-mono': "'No Such Mono', monospace" } }]));
      localStorage.setItem('tamberline.skin', JSON.stringify('mine'));
    });
    await openPage(page, server.url);
    const stacks = () => page.evaluate(() => ['--font-ui', '--font-mono'].map((v) => document.documentElement.style.getPropertyValue(v)));
    // An embedded family is kept unmeasured, and the last entry always.
    assert.deepEqual(await stacks(), ["'DejaVu Sans', 'Rubik Variable', serif", 'monospace']);
    await page.evaluate(() => localStorage.setItem('tamberline.skin', '"holvane"'));
    await page.reload();
    await waitStarted(page);
    const [ui] = await stacks();
    assert.ok(ui.endsWith('sans-serif') && !ui.includes('Segoe UI'), ui);
    const widths = await page.evaluate((applied) => {
      const full = "'Inter', system-ui, -apple-system, 'Segoe UI', 'Noto Sans', 'Microsoft YaHei', 'PingFang SC', 'Yu Gothic UI', 'Meiryo', " +
        "'Hiragino Sans', 'Malgun Gothic', 'Apple SD Gothic Neo', 'Noto Sans CJK SC', 'Nirmala UI', 'Noto Sans Devanagari', " +
        "'Noto Sans Bengali', 'Segoe UI Arabic', 'Noto Sans Arabic', sans-serif";
      return [full, applied].map((stack) => {
        const span = document.createElement('span');
        span.style.cssText = `font: 600 17px ${stack}; position: absolute; white-space: nowrap`;
        span.textContent = 'Patch Browser 永あ한 क বع 0123';
        document.body.append(span);
        const width = span.getBoundingClientRect().width;
        span.remove();
        return width;
      });
    }, ui);
    assert.equal(widths[1], widths[0]);
  });
});

test('start-up loads only the font files of the theme in force', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await page.evaluate(() => document.fonts.ready);
    assert.deepEqual(await fontFiles(page), [], 'the default theme uses the system faces');
    await page.evaluate(() => localStorage.setItem('tamberline.skin', '"halloween"'));
    await page.reload();
    await waitStarted(page);
    await page.evaluate(() => document.fonts.ready);
    const files = await fontFiles(page);
    assert.ok(files.length > 0 && files.length <= 4, files.join());
    assert.ok(files.every((f) => /^(rubik|creepster)-latin-/.test(f)), files.join());
  });
});

test('Skins: Cancel, Escape and the backdrop restore the theme in force; Apply stores the last one previewed', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await page.evaluate(() => localStorage.setItem('tamberline.skin', '"dracula"'));
    await page.reload();
    await waitStarted(page);
    const preview = async (ids) => {
      for (const id of ids) await page.locator(`.skin-swatch[data-skin="${id}"]`).click();
    };
    for (const close of ['.modal-skins .btn:not(.primary):not(.modal-x)', 'Escape', '.modal-x', 'backdrop']) {
      await page.keyboard.press('F10');
      await preview(['nord', 'mario', 'win95', 'moon', 'sugar']);
      assert.equal((await themeState(page)).skin, 'sugar');
      if (close === 'Escape') await page.keyboard.press('Escape');
      else if (close === 'backdrop') await page.mouse.click(3, 3);
      else await page.locator(close).click();
      assert.equal(await page.locator('.modal-overlay').count(), 0, close);
      assert.deepEqual(await themeState(page), { skin: 'dracula', theme: 'dark', scheme: 'dark', extra: null, stored: '"dracula"' }, close);
    }
    await page.keyboard.press('F10');
    await preview(['nord', 'win95']);
    await page.locator('.modal-skins .btn.primary').click();
    assert.equal((await themeState(page)).stored, '"win95"');
    // Bright / Dark from a bright theme goes to the default, from a dark one to its bright twin.
    await page.keyboard.press('F5');
    assert.equal((await themeState(page)).skin, 'holvane');
    await page.keyboard.press('F10');
    await preview(['dracula']);
    await page.locator('.modal-skins .btn.primary').click();
    await page.keyboard.press('F5');
    assert.equal((await themeState(page)).stored, '"holvane-light"');
  });
});

test('About shows the version of the program and links to its site', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await page.keyboard.press('F4');
    await page.locator('.modal-about').waitFor();
    assert.equal(await page.locator('.modal-about .modal-title').textContent(), 'About Tamberline');
    assert.equal(await page.locator('.about-name').textContent(), 'Tamberline');
    assert.equal(await page.locator('.about-version').textContent(), 'Version 0.2.59');
    assert.equal(await page.locator('.about-link').textContent(), 'tamberline.app');
    await page.locator('.modal-about .btn.primary').click();
    assert.equal(await page.locator('.modal-overlay').count(), 0);
  });
});

test('Settings lists no device as "None found" and keeps a typed password without Save', async () => {
  await withPage(async ({ page, server }) => {
    const outputs = (await server.command('list_audio_devices')).value ?? [];
    await openPage(page, server.url);
    await page.keyboard.press('F3');
    await page.locator('.setting-audio').waitFor();
    const options = await page.locator('.setting-audio option').allTextContents();
    assert.deepEqual(options, outputs.length ? outputs : ['None found']);
    assert.deepEqual(await page.locator('.setting-midi option').allTextContents(), ['None found']);
    assert.equal(await page.locator('.setting-input').getAttribute('placeholder'), 'None set');
    await page.locator('.setting-input').fill('secret');
    await page.locator('.setting-input').blur();
    await page.locator('.modal-settings .btn:not(.primary):not(.modal-x):not(.setting-save)').click();
    await page.keyboard.press('F3');
    await page.locator('.setting-audio').waitFor();
    assert.equal(await page.locator('.setting-input').getAttribute('placeholder'), '\u2022'.repeat(8));
    // Help bubbles off: the whole page loses its titles at once, and keeps the choice.
    await page.locator('.setting-check').uncheck();
    assert.equal(await page.locator('.tb-keyboard').getAttribute('title'), '');
    assert.equal((await storage(page))['tamberline.tooltips'], 'false');
    await page.locator('.modal-settings .btn.primary').click();
    if (!outputs.length) assert.equal((await sent(page, 'set_audio_device')).length, 0, 'no device, nothing applied');
  });
});

test('Settings switches the output to the device chosen, which audio_status then reports', async (t) => {
  const sink = await startNullSink();
  if (!sink) return t.skip('PulseAudio is not installed');
  try {
    await withPage(async ({ page, server }) => {
      await openPage(page, server.url);
      const outputs = (await server.command('list_audio_devices')).value ?? [];
      const target = outputs.find((name) => /TestSink/.test(name)) ?? outputs[0];
      if (!target) return t.skip('the null sink offers no output device');
      await page.keyboard.press('F3');
      await page.locator('.setting-audio').waitFor();
      await page.locator('.setting-audio').selectOption(target);
      await page.locator('.modal-settings .btn.primary').click();
      await page.waitForFunction(() => window.__sent.some((c) => c.name === 'set_audio_device'));
      assert.deepEqual((await sent(page, 'set_audio_device')).map((c) => c.args), [{ name: target }]);
      await page.waitForFunction(() => localStorage.getItem('tamberline.audioDevice') !== null, null, { timeout: 15000 });
      const status = (await server.command('audio_status')).value;
      assert.equal(status.running, true);
      assert.equal(status.device, target);
      await page.waitForFunction((d) => document.querySelector('.status-line').textContent.startsWith(d), target, { timeout: 5000 });
    }, { serverEnv: sink.env });
  } finally {
    await sink.stop();
  }
});

// Every language: after the reload no text of the page or its dialogs is left in English where the table has a translation.
test('every language switches by reload with no English left where a translation exists', async () => {
  const bundle = await build({ entryPoints: [new URL('../../src/i18n/tables/index.ts', import.meta.url).pathname], bundle: true, write: false, format: 'esm', platform: 'node' });
  const { translationTables } = await import(`data:text/javascript;base64,${Buffer.from(bundle.outputFiles[0].text).toString('base64')}`);
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const texts = () => page.evaluate(() => {
      const out = new Set();
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      while (walker.nextNode()) if (walker.currentNode.textContent.trim()) out.add(walker.currentNode.textContent.trim());
      for (const e of document.querySelectorAll('[title], [placeholder], [aria-label]'))
        for (const a of ['title', 'placeholder', 'aria-label']) if (e.getAttribute(a)) out.add(e.getAttribute(a));
      return [...out];
    });
    for (const code of Object.keys(translationTables)) {
      await page.evaluate((c) => localStorage.setItem('tamberline.lang', JSON.stringify(c)), code);
      await page.reload();
      await waitStarted(page);
      const seen = new Set(await texts());
      for (const key of ['F3', 'F4', 'F10']) {
        await page.keyboard.press(key);
        await page.locator('.modal').waitFor();
        if (key === 'F3') await page.locator('.setting-audio').waitFor();
        for (const text of await texts()) seen.add(text);
        await page.keyboard.press('Escape');
      }
      const table = translationTables[code];
      // A word can be both an English key and another key's translation (German "Hall" is Reverb).
      const translations = new Set(Object.values(table));
      const english = [...seen].filter((text) => table[text] && table[text] !== text && !translations.has(text));
      assert.deepEqual(english, [], `${code}: English left on the page`);
      assert.equal(await page.evaluate(() => document.documentElement.lang), code);
    }
  });
});
