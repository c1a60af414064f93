// A pitch or mod wheel: 0 at the bottom of its slot, 1 at the top; the pitch wheel springs back.
import { setHelp } from '../shell/helpBubbles';
import { clamp, el } from '../widgets/dom';
import { followPointer } from '../widgets/pointerDrag';

export interface WheelOptions {
  caption: string;
  tooltip: string;
  start: number;
  // The value the wheel returns to when released; none for a wheel that stays put.
  rest?: number;
  onChange: (value: number) => void;
}

export const wheelCapPx = 18;

export interface KeyboardWheel {
  el: HTMLElement;
  value(): number;
}

export function KeyboardWheel(options: WheelOptions): KeyboardWheel {
  const wrap = el('div', 'wheel-wrap');
  const slot = el('div', 'wheel-slot');
  const cap = el('div', 'wheel-cap');
  slot.append(cap);
  setHelp(slot, options.tooltip);
  wrap.append(slot, el('div', 'wheel-caption', options.caption));
  let value = options.start;

  function set(next: number): void {
    const changed = next !== value;
    value = next;
    // The cap stays inside the slot: its bottom edge travels over the slot's height less its own.
    cap.style.bottom = `calc((100% - ${wheelCapPx}px) * ${value})`;
    if (changed) options.onChange(value);
  }

  function valueAt(clientY: number): number {
    const rect = slot.getBoundingClientRect();
    return rect.height > 0 ? clamp(1 - (clientY - rect.top) / rect.height, 0, 1) : value;
  }

  slot.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    slot.classList.add('dragging');
    followPointer(slot, event, (move) => set(valueAt(move.clientY)), () => {
      slot.classList.remove('dragging');
      if (options.rest !== undefined) set(options.rest);
    });
    set(valueAt(event.clientY));
  });

  set(value);
  options.onChange(value);
  return { el: wrap, value: () => value };
}
