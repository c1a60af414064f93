// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { patchComplexity } from '../../src/patches/complexity';
import { dropCategory, folderExport, folderItems, folderKey, patchId, shownEntries, toEntries, unchangedList, type LibraryEntry } from '../../src/patches/library';
import { readColumns } from '../../src/patches/patchBrowser';
import { fitColumns } from '../../src/patches/columnFit';
import { writeSetting } from '../../src/store/settings';

const entry = (over: Partial<LibraryEntry>): LibraryEntry => ({ bank: 'Factory', slot: 0, name: 'X', category: 'Pad', mood: '', designer: '', ...over });

describe('library folders, filter and sort', () => {
  const lib = [
    entry({ name: 'Warm Pad', path: '/f/pad/warm.tampatch', slot: 4 }),
    entry({ name: 'acid bass', category: 'Bass', designer: 'Zed', path: '/f/bass/acid.tampatch', slot: 1 }),
    entry({ name: 'Mine', bank: 'Users/Lead', category: 'Lead', owned: true, path: '/u/Lead/Mine.tampatch' }),
    entry({ name: 'Deep', bank: 'Users/Lead/Deep', category: 'Lead/Deep', owned: true, path: '/u/Lead/Deep/d.tampatch' }),
    entry({ name: 'Hydra', bank: 'Users Old', category: 'Old', slot: 7 }),
  ];

  it('derives identities and folder keys', () => {
    expect([patchId(lib[0]), patchId(lib[4])]).toEqual(['/f/pad/warm.tampatch', 'Users Old#7']);
    expect(lib.map(folderKey)).toEqual(['Pad', 'Bass', 'Users/Lead', 'Users/Lead/Deep', 'Users/Old']);
    expect(dropCategory('Users/Lead')).toBe('Lead');
    expect(dropCategory('Users')).toBe('Users');
  });

  it('a favourite leaves its folder, and the counts agree with what each folder shows', () => {
    const favs = new Set(['/f/pad/warm.tampatch']);
    const items = folderItems(lib, favs);
    expect(items.map((i) => `${i.key}:${i.count}${i.parent ? 'P' : ''}`)).toEqual(
      ['All:5', 'favourites:1', 'Bass:1', 'Users:3P', 'Users/Lead:1', 'Users/Lead/Deep:1', 'Users/Old:1']);
    for (const item of items.filter((i) => !i.parent)) {
      if (item.key === 'Users/Lead') continue; // holds its own sub-folder too
      expect(shownEntries(lib, favs, item.key, '', 'name').length).toBe(item.count);
    }
    expect(shownEntries(lib, favs, 'Users', '', 'name').length).toBe(3);
    expect(shownEntries(lib, favs, 'Pad', '', 'name')).toEqual([]);
    // A folder's export keeps its favourites.
    expect(folderExport(lib, favs, 'Pad').map((e) => e.name)).toEqual(['Warm Pad']);
  });

  it('searches name, bank, category and designer; sorts by each key', () => {
    const none = new Set<string>();
    expect(shownEntries(lib, none, 'All', '  ZED ', 'name').map((e) => e.name)).toEqual(['acid bass']);
    expect(shownEntries(lib, none, 'All', 'users', 'name').length).toBe(3);
    expect(shownEntries(lib, none, 'All', '', 'name').map((e) => e.name)).toEqual(['acid bass', 'Deep', 'Hydra', 'Mine', 'Warm Pad']);
    expect(shownEntries(lib, none, 'All', '', 'bank').map((e) => e.name)[0]).toBe('acid bass');
    expect(shownEntries(lib, none, 'All', '', 'designer').map((e) => e.name).at(-1)).toBe('acid bass');
  });

  it('keeps the earlier list, with its sort orders, only when a new answer holds the same entries in the same order', () => {
    const earlier = lib.map((e) => ({ ...e }));
    const sorted = shownEntries(earlier, new Set(), 'All', '', 'name');
    expect(unchangedList(earlier, lib.map((e) => ({ ...e })))).toBe(earlier);
    expect(shownEntries(earlier, new Set(), 'All', '', 'name')).toEqual(sorted);
    const changed: [string, LibraryEntry[]][] = [
      ['a renamed entry', lib.map((e, i) => (i === 1 ? { ...e, name: 'acid bass 2' } : { ...e }))],
      ['an entry now owned', lib.map((e, i) => (i === 0 ? { ...e, owned: true } : { ...e }))],
      ['two entries swapped', [lib[1], lib[0], ...lib.slice(2)].map((e) => ({ ...e }))],
      ['one entry more', [...lib, entry({ name: 'New' })]],
      ['one entry less', lib.slice(1)],
    ];
    for (const [why, now] of changed) expect(unchangedList(earlier, now), why).toBe(now);
  });

  it('keeps well-formed answers only and reads the column widths with a fallback', () => {
    expect(toEntries([{ bank: 'B', slot: 2, name: 'N', category: 'C', path: '', owned: 'yes' }, null, 3])).toEqual([
      { bank: 'B', slot: 2, name: 'N', category: 'C', mood: '', designer: '' }]);
    writeSetting('patchColumns', [1, 2, 3, 4]);
    expect(readColumns()).toEqual([22, 46, 84, 54, 58]);
    writeSetting('patchColumns', [30, 40, 50, 60, 70]);
    expect(readColumns()).toEqual([30, 40, 50, 60, 70]);
  });
});

describe('complexity rating', () => {
  const osc = (level: number) => ({ on: true, level, source: 'saw' });
  const base = {
    oscs: [osc(100), osc(80), osc(0), osc(0), osc(0), osc(0), osc(0), osc(0)],
    noise: [{ on: true, level: 0, kind: 'white' }, { on: false, level: 50, kind: 'pink' }],
    dfilter: { on: true, kind: 'lpLdr24' }, afilter: { on: false },
    fx: { reverbOn: true, reverbType: 'hall', delayOn: true }, particle: { on: false }, analog: 0,
    fmOn: true, modIndex: 0, ringOn: true, ringAmount: 0, arp: { enabled: false }, seq: { enabled: false },
    lfos: [{ dest: 'cutoff', amount: 20 }, { dest: 'off', amount: 40 }, { dest: 'pitch', amount: 0 }],
    mods: [1, 2, 3, 4, 5].map((i) => ({ source: `s${i}`, dest: `d${i}`, amount: 10 })).concat([{ source: 'none', dest: 'x', amount: 5 }]),
  };

  it('rates the two-oscillator patch at 5.95 (two stars) and with FM at 7.95 (three)', () => {
    const plain = patchComplexity(base);
    expect(plain.score).toBeCloseTo(5.95, 6);
    expect(plain.stars).toBe(2);
    expect(plain.oscillators).toEqual(['OSC 1 · Analog · Sawtooth', 'OSC 2 · Analog · Sawtooth']);
    expect(plain.filters).toEqual(['Digital · LP Ldr24']);
    expect(plain.effects).toEqual(['Delay', 'Reverb · Hall']);
    expect(plain.motion).toEqual(['1 LFO moving the sound', '5 modulation routes']);
    const fm = patchComplexity({ ...base, modIndex: 3, algorithm: 2 });
    expect(fm.score).toBeCloseTo(7.95, 6);
    expect(fm.stars).toBe(3);
    expect(fm.fm).toEqual(['FM · algorithm 3']);
  });
});

describe('fitColumns', () => {
  const columns = [{ base: 104, need: 150 }, { base: 46, need: 60 }, { base: 54, need: 90 }];
  it.each([
    ['everything fits', 400, [150, 60, 90]],
    ['a column that lacks little gets it all, the others share the rest evenly', 204 + 50, [122, 60, 72]],
    ['no room beyond the bases', 150, [104, 46, 54]],
  ] as const)('%s', (_, room, widths) => {
    expect(fitColumns(columns, room)).toEqual(widths);
  });
  it('never narrows a column below its base', () => {
    expect(fitColumns([{ base: 84, need: 30 }, { base: 54, need: 200 }], 200)).toEqual([84, 116]);
  });
});
