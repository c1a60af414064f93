// The page at the window's first and smallest sizes, in every language: everything reachable, nothing cut.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { closeChromium, openPage, withPage, ensureOutputDir } from './harness.mjs';

after(closeChromium);

const languages = ['en', 'fr', 'es', 'de', 'it', 'pt', 'nl', 'pl', 'ru', 'ja', 'zh'];

// Storage is written from another page of the same origin before the page itself starts.
async function openIn(page, server, lang, size) {
  await page.setViewportSize(size);
  await page.goto(`${server.origin}/fonts/LICENSE-fonts.txt`);
  await page.evaluate((code) => localStorage.setItem('tamberline.lang', JSON.stringify(code)), lang);
  await openPage(page, server.url);
  // Let the packing settle after the fonts arrive.
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(300);
}

// Texts whose box is narrower than the text inside it, for every caption of the selector.
const cutTexts = (page, selector) => page.evaluate((sel) => [...document.querySelectorAll(sel)]
  .filter((e) => e.offsetParent !== null && e.textContent.trim() !== '' && e.scrollWidth > e.clientWidth + 1)
  .map((e) => `${e.textContent} (${e.scrollWidth} > ${e.clientWidth})`), selector);

// What a user cannot reach or read at this size.
function layoutFaults(page) {
  return page.evaluate(() => {
    const faults = [];
    const view = { width: window.innerWidth, height: window.innerHeight };
    for (const child of document.querySelectorAll('#app > *')) {
      const r = child.getBoundingClientRect();
      if (r.height > 0 && r.bottom > view.height + 0.5) faults.push(`${child.className} ends at ${Math.round(r.bottom)} below ${view.height}`);
    }
    for (const area of document.querySelectorAll('.panel, .bottom-row')) {
      const box = area.getBoundingClientRect();
      const scrolls = area.scrollHeight > area.clientHeight + 1;
      // A panel that scrolls shows it, also where scroll bars appear only while scrolling: the
      // edge where more lies hidden fades out.
      const cue = area.classList.contains('more-below') || area.classList.contains('more-above');
      if (scrolls !== cue) faults.push(`${area.className} ${scrolls ? 'scrolls without a scroll cue' : 'shows a scroll cue without scrolling'}`);
      if (scrolls && box.height < 60) faults.push(`${area.className} is only ${Math.round(box.height)} px high`);
      for (const section of area.querySelectorAll('[data-group-key]')) {
        const s = section.getBoundingClientRect();
        const key = section.getAttribute('data-group-key');
        if (s.left < box.left - 0.5 || s.right > box.right + 0.5) faults.push(`${key} sticks out of its area sideways`);
        // Every control inside the section lies within the section's body, not clipped at its side.
        const body = section.querySelector('.group-body');
        if (!body || section.classList.contains('folded')) continue;
        const b = body.getBoundingClientRect();
        for (const control of body.querySelectorAll('.ctl, .step-bar, .btn, select')) {
          const c = control.getBoundingClientRect();
          if (c.width === 0 || control.closest('[hidden]')) continue;
          if (c.right > b.right + 1 || c.left < b.left - 1) faults.push(`${key}: ${control.textContent.trim().slice(0, 20) || control.className} clipped`);
        }
      }
    }
    return faults;
  });
}

// The language menu opens wholly inside the window.
async function languageMenuInside(page) {
  await page.locator('.lang-btn').click();
  const box = await page.locator('.lang-menu').evaluate((m) => {
    const r = m.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: window.innerWidth, height: window.innerHeight };
  });
  await page.locator('.lang-btn').click();
  return box.left >= 0 && box.top >= 0 && box.right <= box.width && box.bottom <= box.height ? null
    : `the language menu lies at ${Math.round(box.left)}..${Math.round(box.right)} × ${Math.round(box.top)}..${Math.round(box.bottom)}`;
}

// Readable where the user looks: the step numbers and bar values of the sequencer, and the particle stage's knobs
// in rows of at least two; with the keyboard shown, a whole section fits into the top panel and one into the bottom row.
function readingFaults(page) {
  return page.evaluate(() => {
    const faults = [];
    const px = (e) => parseFloat(getComputedStyle(e).fontSize);
    for (const sel of ['.seq-step-num', '.seq-bar-label']) {
      const e = document.querySelector(sel);
      if (e && px(e) < 7.9) faults.push(`${sel} is ${px(e)} px`);
    }
    const tops = [...document.querySelectorAll('.particle-knobs > .ctl')].map((c) => Math.round(c.getBoundingClientRect().top));
    const rows = new Map();
    for (const t of tops) rows.set(t, (rows.get(t) ?? 0) + 1);
    if (rows.size > 1 && [...rows.values()].some((n) => n < 2)) faults.push(`the particle knobs stand in rows of ${[...rows.values()].join(', ')}`);
    if (!document.querySelector('.keyboard-wrap:not(.collapsed)')) faults.push('the keyboard is folded');
    for (const area of document.querySelectorAll('.panel, .bottom-row')) {
      const sections = [...area.querySelectorAll('[data-group-key]')];
      if (!sections.some((s) => s.getBoundingClientRect().height <= area.clientHeight + 0.5))
        faults.push(`no section of ${area.className.split(' ')[0]} fits whole into its ${area.clientHeight} px`);
    }
    return faults;
  });
}

for (const size of [{ width: 1200, height: 1000 }, { width: 760, height: 620 }]) {
  for (const lang of languages) {
    test(`at ${size.width} × ${size.height} in ${lang} every section and the footer can be reached and no label is cut`, async () => {
      await withPage(async ({ page, server }) => {
        await openIn(page, server, lang, size);
        const path = join(ensureOutputDir(), `layout-${size.width}x${size.height}-${lang}.png`);
        await page.screenshot({ path });
        console.log(`screenshot: ${path}`);
        assert.deepEqual(await layoutFaults(page), []);
        assert.deepEqual(await cutTexts(page, '.ctl-label, .step-label, .group-title, .section-head, .btn, .osc-head .field-label, .env-switch .field-label, .seq-step-num'), []);
        assert.deepEqual(await readingFaults(page), []);
        assert.equal(await languageMenuInside(page), null);
        const footer = await page.locator('.footer').boundingBox();
        assert.ok(footer.y + footer.height <= size.height, `footer ends at ${footer.y + footer.height}`);
        await page.locator('.tb-all-off').click();  // reachable and clickable
        // Every section lies within what its area can scroll to.
        const unreachable = await page.evaluate(() => [...document.querySelectorAll('.panel, .bottom-row')].flatMap((area) => {
          const box = area.getBoundingClientRect();
          return [...area.querySelectorAll('[data-group-key]')].filter((section) => {
            const r = section.getBoundingClientRect();
            const top = r.top - box.top + area.scrollTop;
            return top < -0.5 || top + r.height > area.scrollHeight + 0.5;
          }).map((section) => section.getAttribute('data-group-key'));
        }));
        assert.deepEqual(unreachable, []);
      });
    });
  }
}

test('every Final Mixer caption reads whole in all eleven languages', async () => {
  await withPage(async ({ page, server }) => {
    for (const lang of languages) {
      await openIn(page, server, lang, { width: 1200, height: 1000 });
      const cut = await cutTexts(page, '.final-group .ctl-label, .final-group .step-label, .final-group .group-title, .final-group .section-head span, .final-group .btn');
      assert.deepEqual(cut, [], lang);
    }
    const path = join(ensureOutputDir(), 'final-mixer-it.png');
    await openIn(page, server, 'it', { width: 1200, height: 1000 });
    await page.locator('.final-group').screenshot({ path });
    console.log(`screenshot: ${path}`);
  });
});

// Two different ideographs drawn by a font that lacks them come out as the same empty box.
const drawsAsBoxes = (page, a, b) => page.evaluate(([x, y]) => {
  const draw = (ch) => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 40;
    const g = canvas.getContext('2d');
    g.font = `32px ${getComputedStyle(document.body).fontFamily}`;
    g.fillStyle = '#fff';
    g.fillText(ch, 2, 32);
    return Array.from(g.getImageData(0, 0, 40, 40).data).join(',');
  };
  return draw(x) === draw(y);
}, [a, b]);

for (const [lang, a, b] of [['ja', 'グ', 'ボ'], ['zh', '音', '混']]) {
  test(`${lang} renders its own glyphs, not empty boxes`, async () => {
    await withPage(async ({ page, server }) => {
      await openIn(page, server, lang, { width: 1200, height: 1000 });
      assert.equal(await drawsAsBoxes(page, a, b), false);
      const path = join(ensureOutputDir(), `layout-1200x1000-${lang}.png`);
      await page.screenshot({ path });
      console.log(`screenshot: ${path}`);
    });
  });
}

// What the first frame after the interface is built shows: every column placed, none over another.
const firstFrameColumns = () => {
  const look = () => {
    if (!performance.getEntriesByName('startUp-visible').length) return void requestAnimationFrame(look);
    window.__firstFrame = [...document.querySelectorAll('.panel-col')].map((column) => {
      const r = column.getBoundingClientRect();
      return { keys: column.dataset.colKeys, area: column.parentElement.className.split(' ')[0], placed: column.style.top !== '' && column.style.width !== '',
        left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    });
  };
  requestAnimationFrame(look);
};

test('the first picture of the page shows every column of sections in its place, none over another', async () => {
  for (const size of [{ width: 1200, height: 1000 }, { width: 760, height: 620 }]) {
    await withPage(async ({ page, server }) => {
      await page.setViewportSize(size);
      await page.addInitScript(firstFrameColumns);
      await openPage(page, server.url);
      const columns = await page.evaluate(() => window.__firstFrame);
      assert.ok(columns.length >= 10, `${columns.length} columns`);
      const faults = columns.filter((c) => !c.placed).map((c) => `${c.keys} not placed`);
      for (const [i, a] of columns.entries()) {
        for (const b of columns.slice(i + 1)) {
          const across = Math.min(a.right, b.right) - Math.max(a.left, b.left);
          const down = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
          if (a.area === b.area && across > 1 && down > 1) faults.push(`${a.keys} lies over ${b.keys}`);
        }
      }
      assert.deepEqual(faults, [], `at ${size.width} × ${size.height}`);
    });
  }
});

test('the polyphony step bar is captioned Voices', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const bar = page.locator('.final-group .step-bar');
    assert.equal(await bar.locator('.step-label').textContent(), 'Voices');
    assert.deepEqual(await bar.locator('.step-btn').evaluateAll((b) => b.map((x) => x.getAttribute('aria-label'))), ['Voices: \u2212', 'Voices: +']);
  });
});

test('an error on the status line stays at least four seconds before the audio status replaces it', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await page.evaluate(() => {
      window.__timed = [];
      const line = document.querySelector('.status-line');
      new MutationObserver(() => window.__timed.push({ t: performance.now(), text: line.textContent }))
        .observe(line, { childList: true, characterData: true, subtree: true });
    });
    const error = 'Audio device lost: test';
    await server.command('shell:event.emit', { event: 'audio-error', payload: error });
    await page.waitForFunction((e) => window.__timed.some((s) => s.text === e), error);
    await page.waitForFunction((e) => {
      const i = window.__timed.findIndex((s) => s.text === e);
      return window.__timed.slice(i + 1).some((s) => s.text !== e);
    }, error, { timeout: 10000 });
    const timed = await page.evaluate(() => window.__timed);
    const shown = timed.findIndex((s) => s.text === error);
    const replaced = timed.slice(shown + 1).find((s) => s.text !== error);
    const held = replaced.t - timed[shown].t;
    assert.ok(held >= 3950 && held < 6500, `held ${Math.round(held)} ms, then "${replaced.text}"`);
  });
});

test('Ctrl with the wheel over a knob or a step bar only zooms', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const zoomText = () => page.locator('.zoom-pct').textContent();
    for (const target of ['.ctl[data-param="dFilterCutoff"] .knob', '.final-group .step-track']) {
      const before = await page.evaluate(() => window.__sent.filter((c) => c.name.startsWith('set_')).length);
      await page.locator(target).hover();
      await page.keyboard.down('Control');
      await page.mouse.wheel(0, -100);
      await page.keyboard.up('Control');
      await page.waitForFunction(() => document.querySelector('.zoom-pct').textContent === '110%');
      await page.waitForTimeout(200);
      const after = await page.evaluate(() => window.__sent.filter((c) => c.name.startsWith('set_')).length);
      assert.equal(after, before, `${target} sent nothing`);
      await page.keyboard.press('Control+0');
      await page.waitForFunction(() => document.querySelector('.zoom-pct').textContent === '100%');
      assert.equal(await zoomText(), '100%');
    }
    // Without Ctrl the wheel still turns the knob.
    await page.locator('.ctl[data-param="dFilterCutoff"] .knob').hover();
    await page.mouse.wheel(0, 100);
    await page.waitForFunction(() => window.__sent.some((c) => c.name === 'set_param' && c.args.name === 'dFilterCutoff'));
  });
});

test('a wheel gesture that starts as a scroll keeps scrolling over the knobs it passes; a pause gives the wheel to the knob', async () => {
  await withPage(async ({ page, server }) => {
    await openIn(page, server, 'en', { width: 760, height: 620 });
    const panel = page.locator('.panel');
    const box = await panel.boundingBox();
    // A point of the panel on no control, straight above a knob that lies below what the panel shows.
    const start = await page.evaluate(() => {
      const panel = document.querySelector('.panel');
      const p = panel.getBoundingClientRect();
      const below = [...panel.querySelectorAll('.knob')].map((k) => k.getBoundingClientRect())
        .filter((r) => r.top > p.bottom).sort((a, b) => a.top - b.top)[0];
      const x = below.left + below.width / 2;
      for (let y = p.top + 4; y < p.bottom - 4; y += 2) {
        const hit = document.elementFromPoint(x, y);
        if (hit && panel.contains(hit) && !hit.closest('.ctl, button, select, input, svg')) return { x, y };
      }
      return null;
    });
    assert.ok(start, 'a free point above a hidden knob');
    assert.ok(start.y > box.y && start.y < box.y + box.height);
    await page.mouse.move(start.x, start.y);
    const knobUnder = () => page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.knob') ? document.elementFromPoint(x, y).closest('.ctl').dataset.param : null, [start.x, start.y]);
    const changes = () => page.evaluate(() => window.__sent.filter((c) => c.name.startsWith('set_')).length);
    const before = await changes();
    let passed = null;
    let notches = 0;
    for (; notches < 40 && !passed; notches++) {
      await page.mouse.wheel(0, 40);
      await page.waitForTimeout(60);
      passed = await knobUnder();
    }
    assert.ok(passed, `no knob came under the pointer in ${notches} notches`);
    const scrolled = await panel.evaluate((p) => p.scrollTop);
    await page.mouse.wheel(0, 40);
    await page.waitForTimeout(60);
    assert.equal(await changes(), before, `the scroll turned ${passed}`);
    assert.ok((await panel.evaluate((p) => p.scrollTop)) > scrolled || (await panel.evaluate((p) => p.scrollTop + p.clientHeight >= p.scrollHeight - 1)),
      'the panel kept scrolling over the knob');
    // After a pause the knob under the pointer takes the wheel and the panel stands still.
    await page.waitForTimeout(500);
    await page.locator(`.ctl[data-param="${passed}"] .knob`).first().hover();
    const resting = await panel.evaluate((p) => p.scrollTop);
    await page.mouse.wheel(0, -40);
    await page.waitForFunction((n) => window.__sent.filter((c) => c.name.startsWith('set_')).length > n, before);
    assert.equal(await panel.evaluate((p) => p.scrollTop), resting);
  });
});

// The factory bank is installed by a start-up thread; its stamp is written last.
async function factoryInstalled(server, timeout = 60000) {
  const stamp = join(server.dataDir, 'patches', 'factory', 'bank-version.txt');
  for (const end = Date.now() + timeout; Date.now() < end; await new Promise((r) => setTimeout(r, 50)))
    if (existsSync(stamp)) return;
  throw new Error('the factory bank was not installed');
}

test('the wavetable browser\'s long groups and the patch browser\'s cells read whole where they fit, in every language at both sizes', async () => {
  await withPage(async ({ page, server }) => {
    await factoryInstalled(server);
    for (const size of [{ width: 1200, height: 1000 }, { width: 760, height: 620 }]) {
      await openIn(page, server, 'en', size);
      // Every group of the catalog: its buttons keep their height and none lies over another.
      await page.locator('.osc-row[data-osc="1"] .osc-wv.wt').click();
      await page.locator('.wt-item').first().waitFor();
      for (const family of await page.locator('.wt-fam').all()) {
        await family.click();
        const squeezed = await page.locator('.wt-items').evaluate((list) => {
          const items = [...list.querySelectorAll('.wt-item')].map((b) => ({ b, r: b.getBoundingClientRect() }));
          return items.filter(({ b, r }, i) => b.scrollHeight > b.clientHeight + 1
            || items.some((o, j) => j !== i && o.r.left === r.left && o.r.top < r.bottom - 0.5 && r.top < o.r.bottom - 0.5))
            .map(({ b }) => b.textContent);
        });
        assert.deepEqual(squeezed, [], `${await family.textContent()} at ${size.width} × ${size.height}`);
      }
      await page.keyboard.press('Escape');

      for (const lang of languages) {
        await openIn(page, server, lang, size);
        await page.keyboard.press('F2');
        await page.locator('.modal-patches .pb-row').first().waitFor({ timeout: 30000 });
        await page.waitForTimeout(200);
        const where = `${lang} at ${size.width} × ${size.height}`;
        assert.deepEqual(await cutTexts(page, '.pb-folder, .pb-bar .btn, .pb-foot .btn'), [], `${where}: folders and buttons`);
        // Where the list is wide enough for every column the headers, numbers and moods read whole.
        if (size.width === 1200) assert.deepEqual(await cutTexts(page, '.pb-head-cell, .pb-num, .pb-mood'), [], `${where}: list`);
        await page.locator('.pb-row').first().click({ button: 'right' });
        const menu = await page.locator('.ctx-menu').boundingBox();
        assert.ok(menu.x >= 0 && menu.y >= 0 && menu.x + menu.width <= size.width && menu.y + menu.height <= size.height, `${where}: the context menu inside`);
        assert.deepEqual(await cutTexts(page, '.ctx-item'), [], `${where}: menu items`);
        await page.keyboard.press('Escape');
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => !document.querySelector('.modal-patches'));
      }
    }
  });
});
