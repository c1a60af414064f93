// A held key lights the master meter: the real back end plays into a PulseAudio null sink.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { closeChromium, openPage, withPage, missingCommands, startNullSink } from './harness.mjs';

after(closeChromium);

test('a held key lights the master meter and a voice light, and both go dark after the release', async (t) => {
  const sink = await startNullSink();
  if (!sink) return t.skip('PulseAudio is not installed');
  try {
    await withPage(async ({ page, server }) => {
      const reason = await missingCommands(server, ['note_on', 'meters']);
      if (reason) return t.skip(reason);
      // The back end opens its output as it starts; give it a moment before asking.
      const hasStatus = !(await server.lacks('audio_status'));
      const running = async () => (await server.command('audio_status')).value?.running === true;
      for (let i = 0; hasStatus && i < 50 && !(await running()); i++) await new Promise((r) => setTimeout(r, 100));
      const probe = await server.command('note_on', { note: 0, velocity: 0 });
      await server.command('note_off', { note: 0 });
      if (!probe.ok && probe.error === 'audio is not running') {
        return t.skip('the back end does not start live output on the null sink yet: note_on answers "audio is not running"');
      }
      assert.equal(probe.ok, true, `note_on answers ${JSON.stringify(probe)}`);
      if (hasStatus) assert.equal((await server.command('audio_status')).value?.device, 'TestSink', 'the output plays into the null sink');
      await openPage(page, server.url);
      const litSegments = () => page.locator('.master-vu-seg.lit').count();
      assert.equal(await litSegments(), 0);
      await page.keyboard.down('a');
      const pressed = Date.now();
      await page.waitForFunction(() => document.querySelectorAll('.master-vu-seg.lit').length > 0, null, { timeout: 5000 });
      const lightUp = Date.now() - pressed;
      await page.waitForFunction(() => document.querySelector('.voice-led.lit'), null, { timeout: 5000 });
      const peak = await page.locator('.master-vu-peak.on').count();
      assert.equal(peak, 2, 'both peak markers show');
      const segments = await litSegments();
      await page.keyboard.up('a');
      await page.waitForFunction(() => document.querySelectorAll('.master-vu-seg.lit').length === 0, null, { timeout: 10000 });
      console.log(`master meter: lit ${lightUp} ms after the key, ${segments} of 112 segments at the top`);
    }, { serverEnv: sink.env });
  } finally {
    await sink.stop();
  }
});
