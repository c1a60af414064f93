import { closeChromium, startBrowser, startServer } from '../../ui/tests/browser/harness.mjs';
const server = await startServer();
for (let i = 0; i < 400; i++) { const a = await server.command('list_tampatches'); if (a.value?.length >= 2000) break; await new Promise(r => setTimeout(r, 250)); }
const b = await startBrowser(); const { page } = b;
await page.goto(server.url);
await page.waitForFunction(() => performance.getEntriesByName('startUp').length > 0);
await page.keyboard.press('F2');
await page.locator('.pb-row').first().waitFor();
await page.locator('.pb-search').blur();
for (let i = 0; i < 12; i++) { await page.keyboard.press('ArrowDown'); await page.waitForTimeout(1500); }
console.log(await page.evaluate(() => performance.getEntriesByName('rebuildPanels').map(e => `${e.duration.toFixed(0)} ${e.detail?.rebuilt}`).join('\n')));
console.log(await page.evaluate(() => { const s = window.__sent.filter(c => c.name === 'load_tampatch' || c.name === 'set_all'); return s.map(c => `${c.name} ${c.t.toFixed(0)}`).join('\n'); }));
await b.stop(); await closeChromium(); await server.stop();
