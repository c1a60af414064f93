import { describe, expect, it } from 'vitest';
import { mergeArrangement, packColumns } from '../../src/layout/arrangement';
import { topDefaults } from '../../src/layout/rebuild';

const allTop = ['osc', 'fm', 'ring', 'mixer', 'spectrum', 'analog', 'vcf', 'vca', 'matrix', 'lfo', 'env'];

describe('arrangement merge', () => {
  it('gives the default columns for an empty or broken arrangement', () => {
    expect(mergeArrangement([], allTop, topDefaults)).toEqual(topDefaults);
    expect(mergeArrangement('x', allTop, topDefaults)).toEqual(topDefaults);
    expect(mergeArrangement([['nope', 3, 'osc', 'osc'], 'bad'], allTop, topDefaults)).toEqual(topDefaults);
  });

  it('keeps a stored column and inserts the missing sections at their default places', () => {
    expect(mergeArrangement([['env', 'osc']], allTop, topDefaults)).toEqual([
      ['env', 'osc'], ['fm', 'ring'], ['mixer', 'spectrum', 'analog'], ['vcf', 'vca'], ['matrix', 'lfo'],
    ]);
  });

  it('lays out only the sections present', () => {
    expect(mergeArrangement([['vca'], ['vcf']], ['analog', 'vcf', 'vca'], topDefaults)).toEqual([['vca'], ['vcf'], ['analog']]);
    expect(mergeArrangement([], ['analog', 'vcf', 'vca', 'extra'], topDefaults)).toEqual([['analog'], ['vcf', 'vca'], ['extra']]);
  });
});

describe('packing', () => {
  const col = (basis: number, min: number, height = 100) => ({ basis, min, height });

  it('narrows a column to the room left when its minimum fits, else wraps it', () => {
    const narrowed = packColumns([col(480, 470), col(260, 220)], 720, 8);
    expect(narrowed.placed[1]).toEqual({ x: 488, top: 0, width: 232 });
    const wrapped = packColumns([col(480, 470), col(260, 240)], 720, 8);
    expect(wrapped.placed[1]).toEqual({ x: 0, top: 108, width: 260 });
  });

  it('settles each column under the columns it overlaps', () => {
    const { placed, bottom } = packColumns([col(300, 250, 50), col(300, 250, 200), col(400, 300, 80)], 620, 10);
    expect(placed[2]).toEqual({ x: 0, top: 210, width: 400 });
    expect(bottom).toBe(290);
  });
});
