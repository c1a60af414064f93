// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { drawAlgorithm, layoutAlgorithm, algorithmEdges, algorithmFeedback } from '../../src/sections/algorithms';
import { effectiveStates } from '../../src/sections/mixerState';
import { convertPitchValue, oscSourceText, roleLabel, sourceLabel, type PitchMode } from '../../src/sections/oscTexts';
import { freshDefaultParams } from '../../src/store/defaults';

describe('pitch modes', () => {
  it.each<[number, PitchMode, PitchMode, number]>([
    [7, 'semitone', 'ratio', 2 ** (7 / 12)],
    [2 ** (7 / 12), 'ratio', 'semitone', 7],
    [36, 'semitone', 'frequency', 3520],
    [0, 'ratio', 'semitone', 0],
    [-0.5, 'frequency', 'semitone', 0],
    [-48, 'semitone', 'ratio', 0.25],
    [60, 'semitone', 'frequency', 10000],
    [880, 'frequency', 'ratio', 2],
    [3, 'ratio', 'ratio', 3],
  ])('%s from %s to %s gives %s', (value, from, to, expected) => {
    expect(convertPitchValue(value, from, to)).toBeCloseTo(expected, 6);
  });

  it('a fifth shows as the ratio 1.4983', () => {
    expect(convertPitchValue(7, 'semitone', 'ratio').toFixed(4)).toBe('1.4983');
  });
});

describe('source texts', () => {
  it('name roles, waves, wavetables, the string material and the FM algorithm', () => {
    expect([0, 3, 6, 7].map(roleLabel)).toEqual(['Analog', 'Super', 'Karplus', 'DX7 FM']);
    expect(['saw', 'pulse', 'wt:12', 'organ'].map(sourceLabel)).toEqual(['Sawtooth', 'Pulse', 'WT 12', 'Organ']);
    expect(oscSourceText(6, {})).toBe('Guitar');
    expect(oscSourceText(7, { dx7Algorithm: 0 })).toBe('Algo 1');
    expect(oscSourceText(0, { source: 'wt:7', wtName: '' })).toBe('WT 7');
    expect(oscSourceText(0, { source: 'wt:7', wtName: 'Glass Pad' })).toBe('Glass Pad');
  });
});

describe('solo', () => {
  it('keeps only the soloed source sounding, and nothing when that source is off', () => {
    const record = freshDefaultParams();
    const own = effectiveStates(record, null);
    expect(own).toEqual([true, true, false, true, true, true, true, true, false, false]);
    expect(effectiveStates(record, 2)).toEqual(Array(10).fill(false));
    expect(effectiveStates(record, 3)).toEqual(own.map((_, i) => i === 3));
    record.oscs.length = 7;
    expect(effectiveStates(record, null)[7]).toBeNull();
  });
});

describe('algorithm diagrams', () => {
  const place = (value: number) => {
    const layout = layoutAlgorithm(algorithmEdges[value]);
    return Object.fromEntries(layout.operators.map((o) => [o.op, [o.row, o.column]]));
  };

  it('cover 32 algorithms', () => {
    expect(algorithmEdges).toHaveLength(32);
    expect(algorithmFeedback).toHaveLength(32);
  });

  it('stack algorithm 1 as 2 over 1 and 6, 5, 4 over 3', () => {
    expect(place(0)).toEqual({ 1: [0, 0], 2: [1, 0], 3: [0, 1], 4: [1, 1], 5: [2, 1], 6: [3, 1] });
  });

  it('centre algorithm 16 under its three modulators', () => {
    const p = place(15);
    expect(p[1]).toEqual([0, 1]);
    expect([p[2][1], p[3][1], p[5][1]]).toEqual([0, 1, 2]);
  });

  it('draw algorithm 32 as six carriers in a row with the bracket over 6', () => {
    const picture = drawAlgorithm(31, 132, 96);
    const boxes = [...picture.querySelectorAll('rect.dx-alg-op')];
    expect(boxes).toHaveLength(6);
    expect(boxes.every((b) => b.classList.contains('carrier'))).toBe(true);
    expect(new Set(boxes.map((b) => b.getAttribute('y'))).size).toBe(1);
    expect(picture.querySelector('.dx-alg-fb')!.getAttribute('data-op')).toBe('6');
    expect(picture.querySelectorAll('.dx-alg-edge')).toHaveLength(0);
  });

  it('draw an unknown value without edges or feedback', () => {
    const picture = drawAlgorithm(40, 132, 96);
    expect(picture.querySelectorAll('.dx-alg-edge')).toHaveLength(0);
    expect(picture.querySelector('.dx-alg-fb')).toBeNull();
  });
});
