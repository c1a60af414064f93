// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { flagImage, starPoints } from '../../src/i18n/flags';
import { languages } from '../../src/i18n/languages';

const flag = (code: string) => flagImage(languages.find((l) => l.code === code)!.flag);

describe('flags', () => {
  it('start each star straight up and alternate the full radius with 0.4 of it', () => {
    const points = starPoints(6, 6, 3.6).split(' ');
    expect(points).toHaveLength(10);
    expect(points[0]).toBe('6.00,2.40');
    expect(points[5]).toBe('6.00,7.44');
  });

  it('share the height by the band weights, each band drawn 0.05 taller against seams', () => {
    const heights = [...flag('es').querySelectorAll('rect')].map((r) => [r.getAttribute('y'), r.getAttribute('height')]);
    expect(heights).toEqual([['0', '5.05'], ['5', '10.05'], ['15', '5.05']]);
    const widths = [...flag('fr').querySelectorAll('rect')].map((r) => r.getAttribute('width'));
    expect(widths).toEqual(['10.05', '10.05', '10.05']);
  });

  it('are stretched drawings hidden from assistive technology, five stars on the Chinese one', () => {
    const image = flag('zh');
    expect(image.getAttribute('viewBox')).toBe('0 0 30 20');
    expect(image.getAttribute('preserveAspectRatio')).toBe('none');
    expect(image.getAttribute('aria-hidden')).toBe('true');
    expect(image.querySelectorAll('polygon')).toHaveLength(5);
  });
});
