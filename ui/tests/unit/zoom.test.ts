// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { heldZoom, nextZoomStep, onZoomChange, setZoom, zoomKeyAction, zoomIn, zoomOut, resetZoom, zoomPercentText } from '../../src/shell/zoom';

function walk(from: number, direction: 1 | -1, steps: number): number[] {
  const seen: number[] = [];
  let f = from;
  for (let i = 0; i < steps; i++) seen.push((f = nextZoomStep(f, direction)));
  return seen;
}

describe('zoom steps', () => {
  it('climb from 1 to 3 and fall to 0.25, staying at either end', () => {
    expect(walk(1, 1, 8)).toEqual([1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 3]);
    expect(walk(1, -1, 8)).toEqual([0.9, 0.8, 0.75, 0.67, 0.5, 0.33, 0.25, 0.25]);
  });

  it('keep a stored factor between steps as it is and step to its neighbours', () => {
    expect(heldZoom(1.2)).toBe(1.2);
    expect(zoomPercentText(1.2)).toBe('120%');
    expect(nextZoomStep(1.2, 1)).toBe(1.25);
    expect(nextZoomStep(1.2, -1)).toBe(1.1);
  });

  it.each([[7, 3], [-1, 1], [0, 1], ['1.5', 1], [Number.NaN, 1], [Infinity, 1], [0.1, 0.25]])('a stored %s counts as %s', (stored, held) => {
    expect(heldZoom(stored)).toBe(held);
  });
});

describe('zoom keys', () => {
  const key = (k: string, code: string, ctrlKey = true, metaKey = false) => zoomKeyAction({ key: k, code, ctrlKey, metaKey });
  it.each([
    ['+', 'Equal', zoomIn], ['=', 'Equal', zoomIn], ['+', 'NumpadAdd', zoomIn],
    ['-', 'Minus', zoomOut], ['_', 'Minus', zoomOut], ['-', 'NumpadSubtract', zoomOut],
    ['0', 'Digit0', resetZoom], ['Insert', 'Numpad0', resetZoom],
  ])('Ctrl with %s (%s)', (k, code, action) => {
    expect(key(k, code)).toBe(action);
    expect(key(k, code, false, true)).toBe(action);
  });
  it('need Ctrl or the command key, and only these keys', () => {
    expect(key('+', 'Equal', false)).toBeNull();
    expect(key('a', 'KeyA')).toBeNull();
  });
});

describe('setZoom', () => {
  it('stores the factor, zooms the page itself without a web view, and tells its listeners', async () => {
    const heard: number[] = [];
    const stop = onZoomChange((f) => heard.push(f));
    let resized = 0;
    window.addEventListener('resize', () => resized++);
    await setZoom(1.1);
    expect(document.documentElement.style.getPropertyValue('zoom')).toBe('1.1');
    expect(localStorage.getItem('tamberline.zoom')).toBe('1.1');
    await setZoom(9);
    expect(localStorage.getItem('tamberline.zoom')).toBe('3');
    await setZoom(1);
    expect(document.documentElement.style.getPropertyValue('zoom')).toBe('');
    stop();
    await setZoom(2);
    expect(heard).toEqual([1.1, 3, 1]);
    expect(resized).toBe(4);
  });
});
