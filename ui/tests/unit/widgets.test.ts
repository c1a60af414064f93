// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { Knob } from '../../src/widgets/knob';
import { panText } from '../../src/widgets/panSlider';
import { SegmentVu } from '../../src/widgets/segmentVu';
import { SectionKey } from '../../src/widgets/switches';

describe('widgets', () => {
  it('a knob at its minimum hides its arc and points to −135°', () => {
    const knob = Knob({ param: 'dFilterReso', value: 0, range: { min: 0, max: 128 } });
    // Its glow too: a round cap alone would still show a dot.
    for (const stroke of knob.querySelectorAll<SVGElement>('.knob-value, .knob-glow')) expect(stroke.style.visibility).toBe('hidden');
    expect((knob.querySelector('.knob-ptr') as HTMLElement).style.transform).toBe('rotate(-135deg)');
    const stepped = Knob({ param: 'algorithm', value: 7, range: { min: 0, max: 32, step: 1 }, kind: 'time' });
    expect(stepped.querySelector('.ctl-value')!.textContent).toBe('7');
  });

  it.each([
    [0.25 * 2 - 1, 'L 50'],
    [0.9 * 2 - 1, 'R 80'],
    [0, 'C'],
  ])('pan position %s reads %s', (p, text) => {
    expect(panText(p)).toBe(text);
  });

  it('a new segment meter fed silence shows its peak at the top, then lets it fall and hide', () => {
    const vu = SegmentVu();
    const lit = () => vu.el.querySelectorAll('.vu-seg.lit').length;
    const peak = vu.el.querySelector('.vu-peak')!;
    expect(lit()).toBe(0);
    expect(peak.classList.contains('visible')).toBe(true);
    let calls = 0;
    while (peak.classList.contains('visible') && calls < 100) {
      vu.setLevel(0.001);
      calls++;
    }
    expect(lit()).toBe(0);
    expect(calls).toBe(37); // held four calls (one at building), then 1.4 dB per call below −47 dB
    vu.setLevel(1);
    expect(lit()).toBe(16);
  });

  it('a section key whose guard refuses stays as it was', () => {
    let changes = 0;
    const key = SectionKey({ on: true, label: 'MINI', guard: () => false, onChange: () => changes++ });
    key.click();
    expect(key.classList.contains('on')).toBe(true);
    expect(changes).toBe(0);
    expect(key.getAttribute('aria-label')).toBe('MINI: On');
  });
});
