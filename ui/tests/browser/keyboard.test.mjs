// The on-screen and computer keyboards against the real back end.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { closeChromium, openPage, waitStarted, sent, storage, withPage, watchStatus, waitForStatus, missingCommands } from './harness.mjs';

after(closeChromium);

const live = (page) => page.evaluate(() =>
  window.__sent.filter((c) => /^(note_|all_notes_off|set_pitch_bend|set_mod_wheel)/.test(c.name)).map((c) => `${c.name} ${JSON.stringify(c.args)}`));
const lit = (page) => page.locator('.kb-key.on').evaluateAll((keys) => keys.map((k) => Number(k.dataset.note)));
async function liveSince(page, from) {
  return (await live(page)).slice(from);
}

test('computer keys play from the octave, ignore repeats and modifiers, and Z / X change the octave', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    let mark = (await live(page)).length;
    await page.keyboard.down('a');
    await page.keyboard.down('a'); // auto-repeat
    assert.deepEqual(await lit(page), [36]);
    await page.keyboard.up('a');
    await page.keyboard.press('k');
    assert.deepEqual(await liveSince(page, mark), [
      'note_on {"note":36,"velocity":0.85}', 'note_off {"note":36}', 'note_on {"note":48,"velocity":0.85}', 'note_off {"note":48}',
    ]);

    mark = (await live(page)).length;
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Alt+a');
    assert.deepEqual(await liveSince(page, mark), [], 'Ctrl+Z and Alt+A play nothing');

    // Holding A while X raises the octave: everything stops first.
    await page.keyboard.down('a');
    await page.keyboard.press('x');
    await page.keyboard.up('a');
    await page.keyboard.press('a');
    assert.deepEqual(await liveSince(page, mark), [
      'note_on {"note":36,"velocity":0.85}', 'note_off {"note":36}', 'all_notes_off {}',
      'note_on {"note":48,"velocity":0.85}', 'note_off {"note":48}',
    ]);
    assert.equal(await page.locator('.kb-range').textContent(), 'C3 \u2013 C9 \u00b7 78 keys');

    // Octave 0 and 7 are the ends: Z at 0 sends nothing.
    for (let i = 0; i < 4; i++) await page.keyboard.press('z');
    mark = (await live(page)).length;
    await page.keyboard.press('z');
    assert.deepEqual(await liveSince(page, mark), []);
    assert.equal(await page.locator('.kb-range').textContent(), 'C-1 \u2013 C5 \u00b7 78 keys');

    // Typing into a field never plays.
    await page.locator('.ctl[data-param="dFilterCutoff"] .ctl-value').click();
    mark = (await live(page)).length;
    await page.keyboard.type('asdf');
    await page.keyboard.press('Escape');
    assert.deepEqual(await liveSince(page, mark), []);
  });
});

test('without an output the status line shows the refused note, and the key still plays and stops', async (t) => {
  await withPage(async ({ page, server }) => {
    const reason = await missingCommands(server, ['note_on']);
    if (reason) return t.skip(reason);
    const status = await server.command('audio_status');
    if (status.ok && status.value?.running) return t.skip('an output device is running');
    await openPage(page, server.url);
    await watchStatus(page);
    await page.keyboard.down('s');
    await waitForStatus(page, 'audio is not running');
    assert.deepEqual(await lit(page), [38]);
    await page.keyboard.up('s');
    assert.deepEqual(await lit(page), []);
    assert.deepEqual((await sent(page, 'note_off')).map((c) => c.args.note), [38]);
  });
});

test('the pointer plays a key with pressure from its height, glides to the next key and releases', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const mark = (await live(page)).length;
    const c4 = await page.locator('.kb-key[data-note="60"]').boundingBox();
    const d4 = await page.locator('.kb-key[data-note="62"]').boundingBox();
    const x = c4.x + c4.width / 2;
    await page.mouse.move(x, c4.y + c4.height * 0.9);
    await page.mouse.down();
    await page.mouse.move(x, c4.y + c4.height * 0.92); // a change of 0.02: not sent
    await page.mouse.move(x, c4.y + c4.height * 0.7);
    assert.deepEqual(await lit(page), [60]);
    // One move straight onto D4 at the same height: entering it presses it without pressure.
    await page.mouse.move(d4.x + d4.width / 2, d4.y + d4.height * 0.7);
    await page.mouse.up();
    const names = (await liveSince(page, mark)).map((c) => c.split(' ')[0]);
    assert.deepEqual(names, ['note_on', 'note_aftertouch', 'note_aftertouch', 'note_off', 'note_on', 'note_off']);
    const pressures = (await sent(page, 'note_aftertouch')).map((c) => c.args.pressure);
    assert.ok(Math.abs(pressures[0] - 0.9) < 0.02 && Math.abs(pressures[1] - 0.7) < 0.02, `pressures ${pressures}`);
    assert.deepEqual((await sent(page, 'note_on')).map((c) => c.args.note), [60, 62]);
    assert.deepEqual(await lit(page), []);
  });
});

test('the wheels send bend and mod wheel; the pitch wheel springs back, the mod wheel stays', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    assert.deepEqual((await sent(page, 'set_pitch_bend')).map((c) => c.args.bend), [0]);
    assert.deepEqual((await sent(page, 'set_mod_wheel')).map((c) => c.args.value), [0]);
    const [pitch, mod] = await page.locator('.wheel-slot').all();
    for (const wheel of [pitch, mod]) {
      const box = await wheel.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height * 0.75);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2, box.y - 30, { steps: 5 });
      await page.mouse.up();
    }
    const bends = (await sent(page, 'set_pitch_bend')).map((c) => c.args.bend);
    assert.ok(Math.abs(bends[1] + 0.5) < 0.05, `the first bend ${bends[1]}`);
    assert.deepEqual(bends.slice(-2), [1, 0]);
    assert.equal((await sent(page, 'set_mod_wheel')).at(-1).args.value, 1);
    const capTop = async (wheel) => (await wheel.locator('.wheel-cap').boundingBox()).y - (await wheel.boundingBox()).y;
    assert.ok(Math.abs(await capTop(mod)) < 1, 'the mod wheel cap rests at the top');
    const pitchBox = await pitch.boundingBox();
    assert.ok(Math.abs((await capTop(pitch)) - (pitchBox.height - 18) / 2) < 1, 'the pitch wheel cap is back in the middle');
  });
});

test('MIDI notes light and darken keys without playing them; the MIDI all-off clears every key', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const emit = (event, payload) => server.command('shell:event.emit', { event, payload });
    // The event stream may still be connecting: repeat until the key shows it.
    for (let i = 0; i < 50 && !(await lit(page)).includes(64); i++) {
      await emit('midi-note', { note: 64, on: true, velocity: 0.7 });
      await page.waitForTimeout(100);
    }
    assert.deepEqual(await lit(page), [64]);
    const mark = (await live(page)).length;
    await page.keyboard.down('a');
    await emit('midi-note', { note: 36, on: false, velocity: 0 });
    await page.waitForFunction(() => !document.querySelector('.kb-key[data-note="36"]').classList.contains('on'));
    await page.keyboard.up('a');
    await emit('midi-note', { note: 67, on: true, velocity: 0.7 });
    await page.waitForFunction(() => document.querySelector('.kb-key[data-note="67"]').classList.contains('on'));
    await emit('midi-notes-off', null);
    await page.waitForFunction(() => document.querySelectorAll('.kb-key.on').length === 0);
    assert.deepEqual(await liveSince(page, mark), ['note_on {"note":36,"velocity":0.85}', 'note_off {"note":36}', 'all_notes_off {}']);

    // The footer's All notes off does the same for a held key and a MIDI-lit one.
    await emit('midi-note', { note: 67, on: true, velocity: 0.7 });
    await page.waitForFunction(() => document.querySelector('.kb-key[data-note="67"]').classList.contains('on'));
    const beforeButton = (await live(page)).length;
    await page.keyboard.down('d');
    await page.locator('.tb-all-off').click();
    assert.deepEqual(await lit(page), []);
    await page.keyboard.up('d');
    assert.deepEqual(await liveSince(page, beforeButton), ['note_on {"note":40,"velocity":0.85}', 'note_off {"note":40}', 'all_notes_off {}']);
  });
});

test('folding, the key count and the window losing focus', async () => {
  await withPage(async ({ page, server }) => {
    await openPage(page, server.url);
    const keyboard = page.locator('.keyboard-wrap');
    const button = page.locator('.tb-keyboard');
    assert.equal(await button.evaluate((b) => b.classList.contains('on')), true);
    await page.keyboard.press('F7');
    assert.equal(await keyboard.evaluate((k) => k.classList.contains('collapsed')), true);
    assert.equal(await button.evaluate((b) => b.classList.contains('on')), false);
    assert.equal(await page.locator('.kb-fold').textContent(), '\u25b8');
    await page.reload();
    await waitStarted(page);
    assert.equal(await keyboard.evaluate((k) => k.classList.contains('collapsed')), true, 'still folded after a reload');
    await page.locator('.kb-fold').click();
    assert.equal(await button.evaluate((b) => b.classList.contains('on')), true);

    await page.keyboard.down('d');
    await page.locator('select.kb-count').selectOption('49');
    assert.equal(await page.locator('.kb-key').count(), 49);
    assert.equal(await page.locator('.kb-range').textContent(), 'C2 \u2013 C6 \u00b7 49 keys');
    assert.equal((await storage(page))['tamberline.kbKeys'], '49');
    assert.deepEqual((await sent(page, 'note_off')).map((c) => c.args.note), [40], 'a new key count releases the held note');
    assert.equal((await sent(page, 'all_notes_off')).length, 0);
    await page.keyboard.up('d');
    await page.locator('select.kb-count').evaluate((list) => list.blur());

    await page.keyboard.down('f');
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    assert.deepEqual((await sent(page, 'note_off')).map((c) => c.args.note), [40, 41]);
    assert.equal((await sent(page, 'all_notes_off')).length, 1);
    await page.keyboard.up('f');

    // A stored count outside the six offered ones is drawn as it is.
    await page.evaluate(() => localStorage.setItem('tamberline.kbKeys', '50'));
    await page.reload();
    await waitStarted(page);
    assert.equal(await page.locator('.kb-key').count(), 50);
  });
});
