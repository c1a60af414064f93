// The page's speed where a musician feels it, in headless Chromium against tamberline-serve: start-up,
// F2 until the 2000-patch list shows, a keystroke in its search box, and a click on a patch row until
// the new patch is shown and sent (50 factory patches). Skipped (exit 0) while the programs are not built.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { closeChromium, serverBinary, startBrowser, startServer } from '../../ui/tests/browser/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const probe = readFileSync(join(here, 'probe.js'), 'utf8');
const switches = 50;
const typed = 'pad';

export const quantile = (list, q) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const progress = (text) => process.env.PAGE_BENCH_VERBOSE && console.log(text);
const ms = (value) => `${value.toFixed(1)} ms`;
export const summary = (list) => `p50 ${ms(quantile(list, 0.5))}, p95 ${ms(quantile(list, 0.95))} (${list.length})`;

// A probe is armed in the page before the input it times is given, and read afterwards.
const arm = (page, kind) => page.evaluate((k) => { window.__pageBench.armed = window.__pageBench[k](); }, kind);
const armed = (page) => page.evaluate(() => window.__pageBench.armed);

async function factoryListed(server) {
  for (let waited = 0; waited < 120000; waited += 250) {
    const answer = await server.command('list_tampatches');
    if (Array.isArray(answer.value) && answer.value.length >= 2000) return answer.value.length;
    await new Promise((r) => setTimeout(r, 250));
  }
  throw new Error('the factory bank was not installed within 120 s');
}

async function measure() {
  const server = await startServer();
  const browser = await startBrowser();
  const { page } = browser;
  try {
    const patches = await factoryListed(server);
    progress(`factory bank listed: ${patches}`);
    await page.addInitScript(probe);
    // The first start fills the page's caches; the second is the one a user meets every day.
    await page.goto(server.url);
    await page.evaluate(() => window.__pageBench.startUp());
    const startUps = [];
    for (let i = 0; i < 5; i++) {
      await page.goto(server.url);
      startUps.push(await page.evaluate(() => window.__pageBench.startUp()));
    }
    await page.waitForFunction(() => performance.getEntriesByName('startUp').length > 0);
    progress(`start-ups: ${startUps}`);

    // A keystroke in an empty text field: the name field of the save dialog, for comparison.
    await page.keyboard.press('F1');
    const nameField = page.locator('.modal input').first();
    await nameField.waitFor();
    await page.waitForTimeout(300);
    await nameField.click();
    await nameField.fill('');
    const plainKeys = [];
    for (const key of typed.repeat(3)) {
      await arm(page, 'keystroke');
      await page.keyboard.press(key);
      plainKeys.push(await armed(page));
    }
    await page.keyboard.press('Escape');
    progress(`plain keys: ${plainKeys}`);

    const listShown = [];
    const searchKeys = [];
    for (let i = 0; i < 5; i++) {
      await page.locator('.modal-overlay').waitFor({ state: 'detached' });
      await arm(page, 'listShown');
      await page.keyboard.press('F2');
      listShown.push(await armed(page));
      await page.locator('.pb-search').focus();
      for (const key of typed) {
        await arm(page, 'keystroke');
        await page.keyboard.press(key);
        searchKeys.push(await armed(page));
      }
      for (let k = 0; k < typed.length; k++) await page.keyboard.press('Backspace');
      if (i < 4) await page.keyboard.press('Escape');
      progress(`list shown: ${listShown}; keys: ${searchKeys}`);
    }

    // Fifty different factory patches, each clicked where it stands in the list.
    const switchTimes = [];
    for (let i = 0; i < switches; i++) {
      const box = await page.evaluate((index) => {
        const scroller = document.querySelector('.pb-scroll');
        scroller.scrollTop = index * 26;
        scroller.dispatchEvent(new Event('scroll'));
        const top = scroller.getBoundingClientRect().top;
        const row = document.elementFromPoint(scroller.getBoundingClientRect().left + 120, top + 13)?.closest('.pb-row');
        if (!row) return null;
        const r = row.getBoundingClientRect();
        return { x: r.left + 120, y: r.top + r.height / 2 };
      }, i * 3);
      if (!box) throw new Error(`no row at ${i * 3}`);
      await page.waitForTimeout(30);
      await arm(page, 'patchSwitch');
      await page.mouse.click(box.x, box.y);
      switchTimes.push(await armed(page));
      progress(`switch ${i}: ${switchTimes[i]}`);
    }
    return { patches, startUps, plainKeys, listShown, searchKeys, switchTimes };
  } finally {
    await browser.stop();
    await closeChromium();
    await server.stop();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (!existsSync(serverBinary)) {
    console.log(`page speed: skipped, ${serverBinary} is not built`);
    process.exit(0);
  }
  const r = await measure();
  const where = process.env.PAGE_BENCH_CORE ? `, all on core ${process.env.PAGE_BENCH_CORE}` : '';
  console.log(`page speed in Chromium against tamberline-serve (${r.patches} patches listed${where}):`);
  console.log(`  start-up, document start to painted: ${summary(r.startUps)}`);
  console.log(`  patch switch, click to the new patch shown and sent: ${summary(r.switchTimes)}`);
  console.log(`  F2 to the patch list shown: ${summary(r.listShown)}`);
  console.log(`  search keystroke to the list repainted: ${summary(r.searchKeys)}`);
  console.log(`  keystroke in an empty text field (the save dialog's name): ${summary(r.plainKeys)}`);
}
