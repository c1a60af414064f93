// @vitest-environment jsdom
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { panelSectionBuilders } from '../../src/layout/rebuild';
import { assignInPlace, readSection, refreshSection } from '../../src/layout/sectionInputs';
import { mutatePatch } from '../../src/shell/mutate';
import { freshDefaultParams } from '../../src/store/defaults';
import { copyRecord, type SynthParams } from '../../src/store/synthParams';

// Built sections start the meters' poll; its interval must not outlive the test's document.
beforeAll(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
});
afterAll(() => {
  vi.useRealTimers();
});

function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Pairs of patches as a patch switch meets them: small and large changes, a new oscillator source, a new sequence.
function patchPairs(): [string, SynthParams, SynthParams][] {
  const pairs: [string, SynthParams, SynthParams][] = [];
  for (const seed of [1, 2, 3, 4, 5]) {
    const before = freshDefaultParams();
    mutatePatch(before, seeded(seed));
    const after = copyRecord(before);
    mutatePatch(after, seeded(seed * 101));
    pairs.push([`mutated ${seed}`, before, after]);
  }
  const levels = freshDefaultParams();
  const louder = copyRecord(levels);
  louder.vca.vcaLevel = 17;
  louder.level = 99;
  louder.dfilter.cutoff = 1234;
  pairs.push(['three levels', levels, louder]);
  const source = copyRecord(levels);
  source.oscs[0].source = levels.oscs[0].source === 'square' ? 'triangle' : 'square';
  pairs.push(['an oscillator source', levels, source]);
  const unchanged = copyRecord(levels);
  pairs.push(['nothing', levels, unchanged]);
  // Values that a control shows beside a lamp, a warning or a row of keys.
  const played = copyRecord(levels);
  Object.assign(played, { mono: false });
  played.afilter.model = 'mini';
  const replayed = copyRecord(played);
  Object.assign(replayed, { analog: 0.7, mono: true });
  replayed.afilter.model = 'acid';
  (replayed.arp as Record<string, unknown>).mode = 'down';
  replayed.dfilter.cutoff = 3;
  pairs.push(['drive, models and switches', played, replayed]);
  // What a patch switch changes beyond single values: lists, counts, shapes and the lamps beside them.
  const listed = copyRecord(levels);
  const relisted = copyRecord(listed);
  relisted.mods = [...relisted.mods.slice(1), { source: 'lfo2', dest: 'pan', amount: 0.5 }, { source: 'env3', dest: 'pitch', amount: 12 }];
  relisted.mods[0] = { ...relisted.mods[0], dest: 'resonance' };
  relisted.dfilter.kind = 'semLpBpHp';
  relisted.dfilter.on = false;
  relisted.afilter.on = false;
  relisted.lfos[0] = { ...relisted.lfos[0], wave: 'Step', rate: 7, dest: 'pitch', steps: 12 };
  Object.assign(relisted.envs[0], { attack: 2.5, decay: 1.2, sustain: 0.2, release: 4, attackCurve: 30, invert: true });
  Object.assign(relisted.fx, { reverbType: 'plate', reverbOn: true, delayPan: 'bounce', delayOn: true });
  Object.assign(relisted.arp as Record<string, unknown>, { enabled: true, latch: true, division: 3, tempo: 97 });
  relisted.oscs[1] = { ...relisted.oscs[1], source: 'wt:4', wtName: 'Glass', octave: -2 };
  relisted.noise[1] = { ...relisted.noise[1], kind: 'brown' };
  pairs.push(['lists, counts and shapes', listed, relisted], ['lists, counts and shapes, back again', relisted, listed]);
  return pairs;
}

// An element's markup with its classes in one order: a class set again lands last, and means the same.
function markup(element: HTMLElement): string {
  const copy = element.cloneNode(true) as HTMLElement;
  for (const e of [copy, ...copy.querySelectorAll('[class]')]) e.setAttribute('class', [...e.classList].sort().join(' '));
  return copy.outerHTML;
}

// Building every section in a simulated document takes seconds on a busy machine.
describe('a new patch reaching the built sections', { timeout: 120000 }, () => {
  it.each(patchPairs())('%s: each section updated in place shows what a fresh build shows', (_, before, after) => {
    const outcomes: string[] = [];
    // The spectrum shows the page's one analyser, which moves into the newest section built.
    for (const [key, build] of panelSectionBuilders().filter(([k]) => k !== 'spectrum')) {
      const record = copyRecord(before);
      const { result: element, reading } = readSection(record, build);
      assignInPlace(record, copyRecord(after));
      const outcome = refreshSection(reading, record);
      outcomes.push(outcome);
      if (outcome === 'rebuild') continue;
      const freshRecord = copyRecord(after);
      const fresh = build(freshRecord);
      expect(markup(element), key).toBe(markup(fresh));
      expect(record, key).toEqual(freshRecord);
      // Reset values too: a knob double-clicked resets to what a fresh build would reset it to.
      for (const section of [element, fresh]) section.querySelectorAll('.knob').forEach((k) => k.dispatchEvent(new MouseEvent('dblclick')));
      expect(markup(element), `${key} after resets`).toBe(markup(fresh));
    }
    expect(outcomes.length).toBeGreaterThan(20);
  });

  it('updates levels in place, and builds again only the rows whose shape changed', () => {
    const [, levels, louder] = patchPairs().find(([name]) => name === 'three levels')!;
    const [, , source] = patchPairs().find(([name]) => name === 'an oscillator source')!;
    const outcome = (key: string, next: SynthParams, from = levels) => {
      const build = panelSectionBuilders().find(([k]) => k === key)![1];
      const record = copyRecord(from);
      const { reading } = readSection(record, build);
      assignInPlace(record, copyRecord(next));
      return refreshSection(reading, record);
    };
    expect(outcome('vca', louder)).toBe('updated');
    expect(outcome('lfo', louder)).toBe('unchanged');
    expect(outcome('osc', source)).toBe('updated');
    expect(outcome('vca', source)).toBe('unchanged');
    const [, played, replayed] = patchPairs().find(([name]) => name === 'drive, models and switches')!;
    for (const key of ['analog', 'vcf', 'arp', 'final']) expect(outcome(key, replayed, played), key).toBe('updated');
    // A switch between patches rebuilds at most a row or a tab's body, never a whole section.
    const [, listed, relisted] = patchPairs().find(([name]) => name === 'lists, counts and shapes')!;
    for (const [key] of panelSectionBuilders().filter(([k]) => k !== 'spectrum')) expect(outcome(key, relisted, listed), key).not.toBe('rebuild');
  });

  it('never leaves stale what a panel opened after the build shows', () => {
    const build = panelSectionBuilders().find(([k]) => k === 'osc')![1];
    const before = freshDefaultParams();
    const record = copyRecord(before);
    const { result: section, reading } = readSection(record, build);
    document.body.append(section);
    section.querySelector<HTMLElement>('.osc-row[data-osc="1"] .osc-expand')!.click();
    const detail = section.querySelector('.osc-row[data-osc="1"] + .osc-detail')!;
    expect(detail.childElementCount).toBeGreaterThan(0);
    const after = copyRecord(before);
    after.oscs[0].initialLevel = before.oscs[0].initialLevel === 77 ? 78 : 77;
    assignInPlace(record, after);
    expect(refreshSection(reading, record)).toBe('updated');
    expect(detail.isConnected).toBe(false);
    expect(section.querySelectorAll('.osc-row').length).toBe(11);
    section.remove();
  });

  it('keeps the objects that controls hold, and drops what the new patch lacks', () => {
    const record: Record<string, unknown> = { a: { b: 1, c: [1, 2, 3] }, gone: 1 };
    const inner = record.a;
    const list = (record.a as Record<string, unknown>).c;
    assignInPlace(record, { a: { b: 2, c: [4] }, added: { x: 1 } });
    expect(record).toEqual({ a: { b: 2, c: [4] }, added: { x: 1 } });
    expect(record.a).toBe(inner);
    expect((record.a as Record<string, unknown>).c).toBe(list);
  });
});
