// The arpeggiator and step sequencer against the real back end: tools, transport, rebuilds and playback follow.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { closeChromium, ensureOutputDir, openPage, sent, startNullSink, withPage } from './harness.mjs';

after(closeChromium);

const seqOf = async (server) => (await server.command('get_params')).value.seq;
const notes = (track, n) => track.steps.slice(0, n).map((s) => [s.on, s.note]);
const section = (page) => page.locator('.seq-group');
const tool = (page, text) => section(page).locator('.seq-tool', { hasText: text });

test('random, shift, copy and paste change the back end sequence', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    await section(page).scrollIntoViewIfNeeded();
    await tool(page, 'Random').click();
    await page.waitForTimeout(400);
    let seq = await seqOf(server);
    assert.equal(seq.tracks[0].on, true);
    assert.ok(seq.tracks[0].steps.slice(0, 16).some((s) => s.on), 'some steps are on');
    const before = notes(seq.tracks[0], 16);
    await tool(page, '\u25b6').click();
    await page.waitForTimeout(400);
    seq = await seqOf(server);
    assert.deepEqual(notes(seq.tracks[0], 16), [before[15], ...before.slice(0, 15)]);
    await tool(page, 'Copy').click();
    await section(page).locator('.seq-select', { hasText: '2' }).click();
    await tool(page, 'Paste').click();
    await page.waitForTimeout(400);
    seq = await seqOf(server);
    assert.deepEqual(notes(seq.tracks[1], 16), notes(seq.tracks[0], 16));
    assert.equal(seq.tracks[1].on, true);
    await tool(page, 'Clear').click();
    await page.waitForTimeout(400);
    seq = await seqOf(server);
    assert.equal(seq.tracks[1].steps.some((s) => s.on), false);

    // A step click and a velocity drag to the top.
    await section(page).locator('.seq-select', { hasText: '3' }).click();
    await section(page).locator('.seq-step').nth(2).click();
    const bars = await section(page).locator('.seq-bars').boundingBox();
    await page.mouse.move(bars.x + (bars.width / 16) * 2.5, bars.y + bars.height / 2);
    await page.mouse.down();
    await page.mouse.move(bars.x + (bars.width / 16) * 2.5, bars.y - 50, { steps: 3 });
    await page.mouse.up();
    await page.waitForTimeout(400);
    const velocities = (await sent(page, 'set_param')).filter((c) => c.args.name === 'seqStep3_3Velocity');
    assert.equal(velocities.at(-1).args.value, 1);
    assert.equal(await section(page).locator('.seq-bar-label').nth(2).textContent(), '127');
    seq = await seqOf(server);
    assert.deepEqual([seq.tracks[2].steps[2].on, seq.tracks[2].steps[2].velocity], [true, 1]);
    // Step 17 of a 16-step track is not there to click.
    assert.equal(await section(page).locator('.seq-page:not([hidden])').count(), 1);
  });
});

test('play with the sequencer off switches it on first, and the button keeps the transport state across a rebuild', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const play = section(page).locator('.seq-play');
    await play.click();
    await page.waitForFunction(() => window.__sent.some((c) => c.name === 'seq_transport'));
    const order = (await sent(page)).filter((c) => c.name === 'seq_transport' || c.args?.name === 'seqOn');
    assert.deepEqual(order.map((c) => [c.name, c.args.value ?? c.args.play]), [['set_param', 1], ['seq_transport', true]]);
    assert.equal((await seqOf(server)).enabled, true);
    assert.equal(await play.textContent(), '\u25a0');
    // The browser's Keep rebuilds both panels.
    await section(page).locator('.seq-browse').click();
    await page.locator('.seq-browser .btn.primary').click();
    await page.waitForTimeout(300);
    const rebuilt = page.locator('.seq-group .seq-play');
    assert.equal(await rebuilt.textContent(), '\u25a0');
    await rebuilt.click();
    const last = (await sent(page, 'seq_transport')).at(-1);
    assert.equal(last.args.play, false);
    assert.equal(await page.locator('.seq-group .seq-play').textContent(), '\u25b6');
  });
});

test('playback follow moves with the running transport', async (t) => {
  const sink = await startNullSink();
  if (!sink) return t.skip('PulseAudio is not installed');
  try {
    await withPage(async ({ page, server }) => {
      await openPage(page, server.url);
      await page.waitForFunction(() => !/no audio/i.test(document.querySelector('.spec-note')?.textContent ?? ''), null, { timeout: 10000 }).catch(() => {});
      await section(page).scrollIntoViewIfNeeded();
      await tool(page, 'Random').click();
      await page.waitForTimeout(300);
      await section(page).locator('.seq-play').click();
      const seen = new Set();
      for (let i = 0; i < 40 && seen.size < 3; i++) {
        const now = await section(page).locator('.seq-step.now .seq-step-num').allTextContents();
        now.forEach((n) => seen.add(n));
        await page.waitForTimeout(100);
      }
      assert.ok(seen.size >= 3, `the playing step moved through ${[...seen]}`);
      await section(page).locator('.seq-play').click();
    }, { serverEnv: sink.env });
  } finally {
    await sink.stop();
  }
});

test('arpeggiator and sequencer at both window sizes', async () => {
  await withPage(async ({ page, server }) => {
    const dir = ensureOutputDir();
    for (const [width, height] of [[1200, 1000], [760, 620]]) {
      await page.setViewportSize({ width, height });
      await openPage(page, server.url);
      await page.locator('.arp-group .sq-sw').click();
      await page.waitForTimeout(300);
      assert.equal((await server.command('get_params')).value.arp.enabled, true);
      await page.locator('.arp-group .sq-sw').click();
      await tool(page, 'Random').click();
      for (const key of ['arp', 'seq']) {
        const s = page.locator(`.${key}-group`);
        await s.scrollIntoViewIfNeeded();
        const path = join(dir, `${key}-${width}x${height}.png`);
        await s.screenshot({ path });
        console.log(`screenshot: ${path}`);
      }
    }
  });
});
