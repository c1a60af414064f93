// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { computerKeyNote, focusTakesKeys } from '../../src/keyboard/computerKeys';
import { heldKeyCount, keyName, layoutKeys } from '../../src/keyboard/keyLayout';
import { OnScreenKeyboard, pressureAt } from '../../src/keyboard/onScreenKeyboard';
import { KeyboardWheel } from '../../src/keyboard/keyboardWheel';

describe('on-screen key layout', () => {
  it('puts white keys side by side and each black key over the border before the next white one', () => {
    const keys = layoutKeys(36, 13); // C2 to C3: eight white keys
    const white = 100 / 8;
    expect(keys.filter((k) => !k.black).map((k) => k.left)).toEqual([0, 1, 2, 3, 4, 5, 6, 7].map((i) => i * white));
    const cSharp = keys.find((k) => k.note === 37)!;
    expect(cSharp.left).toBeCloseTo(0.7 * white, 10);
    expect(cSharp.width).toBeCloseTo(0.6 * white, 10);
    expect(keys.find((k) => k.note === 42)!.left).toBeCloseTo(3.7 * white, 10);
  });

  it('names only the Cs, with note 60 as C4', () => {
    expect([keyName(60), keyName(36), keyName(0), keyName(61)]).toEqual(['C4', 'C2', 'C-1', '']);
  });

  it.each([[undefined, 78], [50, 50], [49.6, 50], [12, 37], [200, 88], ['61', 78]])('a stored key count of %s draws %s keys', (stored, count) => {
    expect(heldKeyCount(stored)).toBe(count);
  });

  it('labels its range and count, and draws keys past note 127 as unplayable', () => {
    localStorage.clear();
    const keyboard = new OnScreenKeyboard(3);
    expect(keyboard.el.querySelector('.kb-range')!.textContent).toBe('C2 \u2013 C8 \u00b7 78 keys');
    expect(keyboard.el.querySelectorAll('.kb-key')).toHaveLength(78);
    for (let i = 0; i < 4; i++) keyboard.shift(1);
    expect(keyboard.el.querySelector('.kb-range')!.textContent).toBe('C6 \u2013 C12 \u00b7 78 keys');
    expect(keyboard.el.querySelector('.kb-key[data-note="127"]')!.classList.contains('out-of-range')).toBe(false);
    expect(keyboard.el.querySelector('.kb-key[data-note="128"]')!.classList.contains('out-of-range')).toBe(true);
  });
});

describe('computer keys and pointer pressure', () => {
  it('map the home rows from the octave\'s lowest note', () => {
    expect(computerKeyNote('KeyA', 3)).toBe(36);
    expect(computerKeyNote('KeyK', 3)).toBe(48);
    expect(computerKeyNote('KeyA', 4)).toBe(48);
    expect(computerKeyNote('KeyL', 3)).toBeNull();
  });

  it('are held back while a text field, a text area or a drop-down has the focus', () => {
    const make = (html: string) => {
      const holder = document.createElement('div');
      holder.innerHTML = html;
      return holder.firstElementChild as Element;
    };
    expect(focusTakesKeys(make('<input type="text">'))).toBe(true);
    expect(focusTakesKeys(make('<textarea></textarea>'))).toBe(true);
    expect(focusTakesKeys(make('<select></select>'))).toBe(true);
    expect(focusTakesKeys(make('<button></button>'))).toBe(false);
    expect(focusTakesKeys(make('<input type="checkbox">'))).toBe(false);
    expect(focusTakesKeys(null)).toBe(false);
  });

  it('press harder lower on the key, from 0.15 to 1, and not at all on a key without height', () => {
    const rect = { top: 100, height: 100 };
    expect([pressureAt(100, rect), pressureAt(150, rect), pressureAt(250, rect)]).toEqual([0.15, 0.5, 1]);
    expect(pressureAt(150, { top: 100, height: 0 })).toBe(0);
  });

  it('a wheel runs its handler once when made', () => {
    const heard: number[] = [];
    KeyboardWheel({ caption: 'Pitch', tooltip: '', start: 0.5, rest: 0.5, onChange: (v) => heard.push(v) });
    expect(heard).toEqual([0.5]);
  });
});
