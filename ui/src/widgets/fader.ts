// The mixer's vertical fader: one slot height covers the range, a tenth of that with Shift held.
import { ParamThrottle } from '../bridge/throttle';
import { verticalTravel } from './verticalTravel';
import { sendParam } from '../bridge/params';
import { showsValue } from '../layout/sectionInputs';
import { el } from './dom';
import { formatValue, unitToValue, valueToUnit, type Range, type ValueKind } from './values';

export interface FaderOptions {
  param: string;
  value: number;
  range: Range;
  kind?: ValueKind;
  onChange?: (value: number) => void;
}

export function Fader(options: FaderOptions): HTMLElement {
  const { range, param } = options;
  const throttle = new ParamThrottle(40);
  let value = options.value;
  showsValue(value, (next) => {
    value = next as number;
    draw();
  }, param);
  const fader = el('div', 'fader');
  const slot = el('div', 'fader-slot');
  const track = el('div', 'fader-track');
  const fill = el('div', 'fader-fill');
  const cap = el('div', 'fader-cap');
  slot.append(track, fill, cap);
  const text = el('div', 'fader-value');
  fader.append(slot, text);

  // The style sheet places the cap and the fill from the value: reading the cap's height here would
  // lay the page out once for every fader a new patch moves.
  function draw(): void {
    fader.style.setProperty('--fader-u', String(valueToUnit(value, range)));
    text.textContent = formatValue(value, range, options.kind);
  }
  function sendNow(next: number): void {
    value = next;
    draw();
    void sendParam(param, value);
    options.onChange?.(value);
  }

  // One slot height covers the range, a tenth of that with Shift held.
  verticalTravel(slot, fader, {
    range, param, throttle,
    commit: sendNow,
    value: () => value,
    show(next) {
      value = next;
      draw();
      options.onChange?.(value);
    },
    unitsPerPixel: (move) => (move.shiftKey ? 0.1 : 1) / (slot.clientHeight || 132),
    wheelStep: 0.02,
  });
  slot.addEventListener('dblclick', () => sendNow(unitToValue(0.75, range)));
  draw();
  return fader;
}
