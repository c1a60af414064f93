// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { MasterVu, peakPosition, segmentLevel, vuMarks } from '../../src/widgets/masterVu';

const litLevels = (meter: HTMLElement, column: number) =>
  [...meter.querySelectorAll('.master-vu-cell')]
    .filter((_, i) => i % 2 === column)
    .flatMap((cell) => [...cell.querySelectorAll('.master-vu-seg')])
    .filter((segment) => segment.classList.contains('lit')).length;

describe('master meter', () => {
  it('has 56 segments a channel, four to a mark, the last mark reaching up to 10 dB', () => {
    const meter = MasterVu();
    expect(meter.el.querySelectorAll('.master-vu-seg')).toHaveLength(112);
    expect([segmentLevel(0, 1), segmentLevel(vuMarks.length - 1, 3)]).toEqual([-55, 9.5]);
    expect(meter.el.querySelector('.master-vu-mark.zero')!.textContent).toBe('0');
    expect(meter.el.querySelector('.master-vu-mark')!.textContent).toBe('+8');
  });

  it('lights every segment up to the 0 mark at 0 dB and holds the peak, which then falls 0.4 dB a snapshot', () => {
    const meter = MasterVu();
    const [left, right] = [...meter.el.querySelectorAll<HTMLElement>('.master-vu-peak')];
    meter.feed(0, 0);
    expect(left.classList.contains('on')).toBe(false);
    meter.feed(1, 0.5);
    expect(litLevels(meter.el, 0)).toBe(37); // the 36 segments below the 0 mark and the 0 mark's own first
    expect(litLevels(meter.el, 1)).toBeLessThan(37);
    expect(left.style.bottom).toBe(`${(9 / 14) * 100}%`);
    for (let i = 0; i < 149; i++) meter.feed(0, 0);
    expect(litLevels(meter.el, 0)).toBe(0);
    expect(parseFloat(left.style.bottom)).toBeGreaterThan(0);
    meter.feed(0, 0); // 150 snapshots: from 0 dB down to −60 dB, the bottom
    expect(parseFloat(left.style.bottom)).toBeLessThan(1e-9);
    expect(left.classList.contains('on')).toBe(true);
    expect(right.classList.contains('on')).toBe(true);
  });

  it.each([[-Infinity, 0], [-60, 0], [-50, 0.5 / 14], [0, 9 / 14], [7, 12.5 / 14], [8, 1], [12, 1]])('places a peak of %s dB at %s of the height', (db, place) => {
    expect(peakPosition(db)).toBeCloseTo(place, 10);
  });
});
