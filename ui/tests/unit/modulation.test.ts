// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { drawEnvelope, drawnSeconds, envelopeGeometry, segmentShape } from '../../src/sections/envelopeDrawing';
import { draggedStageValue } from '../../src/sections/envelopes';
import { depthBound, lfoDestinationOf, lfoPreviewPath, stepValueAt } from '../../src/sections/lfo';
import { defaultEnvelope } from '../../src/store/defaults';

describe('envelope picture', () => {
  it('draws a 0.35 s plateau and 0.66 s in all for the default times', () => {
    const env = defaultEnvelope({ attack: 0.01, decay: 0.1, release: 0.2 });
    expect(drawnSeconds(env)).toBeCloseTo(0.66, 9);
    const { handles } = envelopeGeometry(env, 620, 260);
    const x = (role: string) => handles.find((h) => h.role === role)!.x;
    expect((x('sustain') - x('decay')) / 600 * 0.66).toBeCloseTo(0.35, 9);
  });

  it('shapes segments logarithmic to the right and exponential to the left', () => {
    expect(segmentShape(0.5, 1)).toBeCloseTo(1 - 0.5 ** 9, 12);
    expect(segmentShape(0.5, -1)).toBeCloseTo(0.5 ** 9, 12);
    expect(segmentShape(0.3, 0)).toBe(0.3);
    expect(segmentShape(2, 0)).toBe(1);
  });

  it('starts and ends at the top when inverted, and puts a hold handle after a delay and a hold', () => {
    const { points, handles } = envelopeGeometry({ ...defaultEnvelope(), invert: true, delay: 0.2, hold: 0.1 }, 620, 260);
    expect(points[0][1]).toBe(10);
    expect(points[points.length - 1][1]).toBeCloseTo(10, 9);
    expect(handles.map((h) => h.role)).toEqual(['start', 'hold', 'attack', 'hold', 'decay', 'sustain', 'release']);
    const picture = drawEnvelope(defaultEnvelope());
    expect(picture.querySelectorAll('.env-grid line')).toHaveLength(10);
    expect(picture.querySelectorAll('.env-handle')).toHaveLength(5);
  });

  it.each([
    ['hold', 0, -0.5, 0, null],
    ['hold', 0, 0.005, 0, null],
    ['hold', 0, 0.02, 0, 0.02],
    ['hold', 0.3, -0.5, 0, 0],
    ['attack', 0.01, -1, 0, 0.001],
    ['sustain', 0.5, 0, -0.7, 1],
    ['sustain', 0.5, 0, 0.2, 0.3],
  ] as const)('dragging %s from %s by %s s / %s gives %s', (stage, atPress, dt, dv, expected) => {
    const value = draggedStageValue(stage, atPress, dt, dv);
    if (expected === null) expect(value).toBeNull();
    else expect(value).toBeCloseTo(expected, 9);
  });
});

describe('LFO', () => {
  it('previews half a cycle at 0.02 Hz and eight at 4 Hz', () => {
    const ys = (path: string) => path.split(' L ').slice(1).map((p) => Number(p.split(' ')[1]));
    const slow = ys(lfoPreviewPath('Saw Up', 0.02));
    expect(slow).toHaveLength(101);
    expect(Math.max(...slow)).toBe(52);
    expect(slow[slow.length - 1]).toBeCloseTo(30, 1);
    const fast = ys(lfoPreviewPath('Square', 4));
    const rises = fast.filter((y, i) => i > 0 && y < fast[i - 1]).length;
    expect(rises).toBe(8);
    expect(lfoPreviewPath('Sine', 4).startsWith('M 0 30 L 0 30')).toBe(true);
  });

  it('snaps step values to whole semitones with Semi Lock', () => {
    expect(stepValueAt((64 / 128 + 1) / 2, true)).toBe(64);
    expect(stepValueAt((70 / 128 + 1) / 2, true)).toBeCloseTo(69.3333, 3);
    expect(stepValueAt((70 / 128 + 1) / 2, false)).toBe(70);
    expect([stepValueAt(1.2, false), stepValueAt(-1, false)]).toEqual([128, -128]);
  });

  it('bounds the depth by the destination, as the page or the back end names it', () => {
    expect(['pitch', 'cutoff', 'scan', 'nowhere'].map(depthBound)).toEqual([24, 8000, 255, 1]);
    expect(['Cutoff', 'Wave Scan', 'level', 'Level', undefined, 'Elsewhere'].map(lfoDestinationOf))
      .toEqual(['cutoff', 'scan', 'level', 'level', 'off', 'Elsewhere']);
  });
});
