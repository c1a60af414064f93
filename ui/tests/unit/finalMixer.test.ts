// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MeterSnapshot } from '../../src/bridge/meterPoller';

// A stand-in for the program's channel: it answers meters with the snapshot the test sets.
const shell = {
  snapshot: { osc: [], voices: [], vu: [0, 0], seq: [] } as MeterSnapshot,
  meterCalls: 0,
  failNext: false,
  async invoke(name: string) {
    if (name !== 'meters') return null;
    this.meterCalls++;
    if (this.failNext) {
      this.failNext = false;
      throw 'meters failed';
    }
    return this.snapshot;
  },
  listen: async () => () => {},
};
window.__TAMBERLINE_SHELL__ = shell;

const { meterPoller } = await import('../../src/bridge/meterPoller');
const { FinalMixerSection } = await import('../../src/sections/finalMixer');

const tick = () => vi.advanceTimersByTimeAsync(60);

beforeEach(() => {
  vi.useFakeTimers();
  shell.meterCalls = 0;
  shell.snapshot = { osc: [], voices: [], vu: [0, 0], seq: [] };
});
afterEach(async () => {
  document.body.replaceChildren();
  // Every section removed from the page ends its subscription at the next snapshot.
  await tick();
  vi.useRealTimers();
});

describe('meter poller', () => {
  it('hands each snapshot to the newest subscriber first, drops those that decline, and stops when none is left', async () => {
    const heard: string[] = [];
    let firstWants = 2;
    meterPoller.subscribe(() => (heard.push('first'), --firstWants > 0));
    meterPoller.subscribe(() => (heard.push('second'), false));
    await tick();
    expect(heard).toEqual(['second', 'first']);
    shell.failNext = true;
    await tick();
    expect(heard).toEqual(['second', 'first']);
    await tick();
    await tick();
    expect(heard).toEqual(['second', 'first', 'first']);
    const calls = shell.meterCalls;
    await vi.advanceTimersByTimeAsync(600);
    expect(shell.meterCalls).toBe(calls);

    meterPoller.subscribe(() => (heard.push('third'), false));
    await tick();
    expect(heard.at(-1)).toBe('third');
    expect(shell.meterCalls).toBe(calls + 1);
  });
});

describe('final mixer', () => {
  const section = (record: Record<string, unknown>) => {
    const el = FinalMixerSection(record as never);
    document.body.append(el);
    return el;
  };
  const classed = (root: Element, selector: string, name: string) =>
    [...root.querySelectorAll(selector)].map((light, i) => (light.classList.contains(name) ? i + 1 : 0)).filter(Boolean);

  it('limits the voices to 16 and marks the lights past the count absent', () => {
    const many = section({ voices: 40 });
    expect(many.querySelector('.voice-count')!.textContent).toBe('16');
    expect(many.querySelector('.step-value')!.textContent).toBe('16');
    expect(classed(many, '.voice-led', 'absent')).toEqual([]);
    const five = section({ voices: 5 });
    expect(classed(five, '.voice-led', 'absent')).toEqual([6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]);
  });

  it('keeps a silent voice lit for two more snapshots and feeds the master meter', async () => {
    const el = section({});
    shell.snapshot = { osc: [], voices: [0.5, 0, 0.2], vu: [1, 0], seq: [] };
    await tick();
    expect(classed(el, '.voice-led', 'lit')).toEqual([1, 3]);
    expect((el.querySelector('.voice-led') as HTMLElement).style.getPropertyValue('--vlevel')).toBe('0.5');
    const [left, right] = [...el.querySelectorAll('.master-vu-peak')];
    expect([left.classList.contains('on'), right.classList.contains('on')]).toEqual([true, false]);
    shell.snapshot = { osc: [], voices: [], vu: [0, 0], seq: [] };
    for (const litAfter of [[1, 3], [1, 3], []]) {
      await tick();
      expect(classed(el, '.voice-led', 'lit')).toEqual(litAfter);
    }
  });

  it.each([
    ['7', [7], []],
    ['omni', [], Array.from({ length: 16 }, (_, i) => i + 1)],
    ['unison', [], Array.from({ length: 16 }, (_, i) => i + 1)],
  ])('channel %s lights %j and widens %j', (midiChannel, lit, wide) => {
    const el = section({ midiChannel });
    expect(classed(el, '.ch-led', 'lit')).toEqual(lit);
    expect(classed(el, '.ch-led', 'wide')).toEqual(wide);
    expect(el.querySelector('.ch-leds')!.classList.contains('all')).toBe(wide.length > 0);
  });

  it('shows the cents only for the custom tuning, captioned from the root, 0 where a record has none', () => {
    expect((section({ tuning: 'just' }).querySelector('.cents-block') as HTMLElement).hidden).toBe(true);
    const el = section({ tuning: 'custom', tuningRoot: 2, tuningCents: [0, -29.6, 4] });
    const knobs = [...el.querySelectorAll('.cents-block .ctl')];
    expect(knobs.map((k) => k.querySelector('.ctl-label')!.textContent)).toEqual(['D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B', 'C', 'C#']);
    expect(knobs.map((k) => k.querySelector('.ctl-value')!.textContent).slice(0, 4)).toEqual(['0', '-30', '4', '0']);
  });
});
