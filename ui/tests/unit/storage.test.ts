// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { performanceRoutes, uiDefaultParams } from '../../src/store/defaults';
import {
  completePerformanceRoutes, readStoredPatch, savePatchNow, scheduleSave, setWorkingPatch,
} from '../../src/store/patchStore';
import { readSetting, writeSetting } from '../../src/store/settings';
import type { ModRoute, SynthParams } from '../../src/store/synthParams';
import { geometryToRestore } from '../../src/store/windowGeometry';

describe('stored settings', () => {
  beforeEach(() => localStorage.clear());

  it('keeps JSON under "tamberline." keys and reads unreadable text as missing', () => {
    writeSetting('zoom', 1.25);
    expect(localStorage.getItem('tamberline.zoom')).toBe('1.25');
    expect(readSetting('zoom', 1)).toBe(1.25);
    localStorage.setItem('tamberline.zoom', '{not json');
    expect(readSetting('zoom', 1)).toBe(1);
    expect(readSetting('missing', 'x')).toBe('x');
  });

  it.each([
    [1.5, 96],
    [2, 128],
    [64, 64],
  ])('a stored patch with level %s starts with level %s', (stored, expected) => {
    writeSetting('patch', { level: stored });
    expect(readStoredPatch()?.level).toBe(expected);
  });

  it('ignores a stored patch that is not an object', () => {
    writeSetting('patch', [1, 2]);
    expect(readStoredPatch()).toBeNull();
    localStorage.setItem('tamberline.patch', 'garbage');
    expect(readStoredPatch()).toBeNull();
  });

  it('completes the routes with the performance routes, never beyond the limit', () => {
    const routes = (n: number): ModRoute[] => Array.from({ length: n }, (_, i) => ({ source: 'lfo1', dest: `d${i}`, amount: 1 }));
    expect(completePerformanceRoutes(routes(32))).toHaveLength(32);
    const thirty = completePerformanceRoutes(routes(30));
    expect(thirty.slice(30).map((r) => `${r.source}>${r.dest}`)).toEqual(['modwheel>lfo1Rate', 'pitchbend>pitch']);
    const withOne = completePerformanceRoutes([{ source: 'polyat', dest: 'cutoff', amount: 5 }]);
    expect(withOne).toHaveLength(5);
    expect(withOne[0].amount).toBe(5);
    expect(completePerformanceRoutes(routes(40))).toHaveLength(32);
  });

  it('stores the working patch 1.9 s after the first unsaved change, and at once on hide', () => {
    vi.useFakeTimers();
    try {
      setWorkingPatch({ level: 1 } as unknown as SynthParams);
      scheduleSave();
      vi.advanceTimersByTime(1000);
      setWorkingPatch({ level: 2 } as unknown as SynthParams);
      scheduleSave();
      vi.advanceTimersByTime(899);
      expect(localStorage.getItem('tamberline.patch')).toBeNull();
      vi.advanceTimersByTime(1);
      expect(readSetting('patch', null)).toEqual({ level: 2 });
      scheduleSave();
      vi.advanceTimersByTime(1600);
      savePatchNow({ level: 3 } as unknown as SynthParams);
      vi.advanceTimersByTime(1000);
      expect(readSetting('patch', null)).toEqual({ level: 3 }); // the pending write was cancelled
    } finally {
      vi.useRealTimers();
    }
  });

  it('waits for an idle moment to write the patch, and a write at hide takes its place', () => {
    vi.useFakeTimers();
    const idle: (() => void)[] = [];
    vi.stubGlobal('requestIdleCallback', (run: () => void) => idle.push(run));
    vi.stubGlobal('cancelIdleCallback', (id: number) => void (idle[id - 1] = () => {}));
    try {
      setWorkingPatch({ level: 4 } as unknown as SynthParams);
      scheduleSave();
      vi.advanceTimersByTime(5000);
      expect(localStorage.getItem('tamberline.patch')).toBeNull();
      expect(idle).toHaveLength(1);
      idle[0]();
      expect(readSetting('patch', null)).toEqual({ level: 4 });
      setWorkingPatch({ level: 5 } as unknown as SynthParams);
      scheduleSave();
      vi.advanceTimersByTime(1900);
      savePatchNow({ level: 6 } as unknown as SynthParams);
      idle[1]();
      expect(readSetting('patch', null)).toEqual({ level: 6 });
    } finally {
      vi.unstubAllGlobals();
      vi.useRealTimers();
    }
  });

  it('never lets the working patch change the built-in defaults', () => {
    expect(Object.isFrozen(uiDefaultParams.dfilter)).toBe(true);
    expect(uiDefaultParams.mods.slice(1)).toEqual(performanceRoutes);
    expect(uiDefaultParams.oscs.map((o) => o.on)).toEqual([true, true, false, true, true, true, true, true]);
  });

  it.each([
    [{ width: 1000, height: 700, x: 10.4, y: 20.6 }, false, { width: 1000, height: 1000, x: 10, y: 21, maximized: false }, true],
    [{ width: 1000, height: 700 }, true, { width: 1000, height: 700, maximized: false }, false],
    [{ width: 1400, height: 1100.6, maximized: true }, false, { width: 1400, height: 1101, maximized: true }, false],
  ])('restores window geometry %j (migrated %s)', (stored, migrated, geometry, migrate) => {
    expect(geometryToRestore(stored, migrated)).toEqual({ geometry, migrate });
  });

  it('ignores a stored window narrower than 201 px', () => {
    expect(geometryToRestore({ width: 150, height: 900 }, false)).toBeNull();
    expect(geometryToRestore('big', false)).toBeNull();
  });
});
