// The mixer's vertical fader: one slot height covers the range, a tenth of that with Shift held.
import { ParamThrottle } from '../bridge/throttle';
import { sendParam } from '../bridge/params';
import { clamp, el } from './dom';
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
  const fader = el('div', 'fader');
  const slot = el('div', 'fader-slot');
  const track = el('div', 'fader-track');
  const fill = el('div', 'fader-fill');
  const cap = el('div', 'fader-cap');
  slot.append(track, fill, cap);
  const text = el('div', 'fader-value');
  fader.append(slot, text);

  function draw(): void {
    const u = valueToUnit(value, range);
    const capHeight = cap.offsetHeight || 24;
    cap.style.bottom = `calc(${u * 100}% - ${u * capHeight}px)`;
    fill.style.height = `${u * 100}%`;
    text.textContent = formatValue(value, range, options.kind);
  }
  function sendNow(next: number): void {
    value = next;
    draw();
    void sendParam(param, value);
    options.onChange?.(value);
  }

  let unit = 0;
  const onMove = (event: PointerEvent) => {
    const height = slot.clientHeight || 132;
    unit = clamp(unit - (event.movementY / height) * (event.shiftKey ? 0.1 : 1), 0, 1);
    value = unitToValue(unit, range);
    draw();
    throttle.push(param, value);
    options.onChange?.(value);
  };
  const onUp = () => {
    fader.classList.remove('active');
    slot.removeEventListener('pointermove', onMove);
    slot.removeEventListener('pointerup', onUp);
    slot.removeEventListener('pointercancel', onUp);
    throttle.flushNow();
  };
  slot.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    slot.setPointerCapture?.(event.pointerId);
    fader.classList.add('active');
    unit = valueToUnit(value, range);
    slot.addEventListener('pointermove', onMove);
    slot.addEventListener('pointerup', onUp);
    slot.addEventListener('pointercancel', onUp);
  });
  slot.addEventListener(
    'wheel',
    (event) => {
      event.preventDefault();
      sendNow(unitToValue(clamp(valueToUnit(value, range) + (event.deltaY < 0 ? 0.02 : -0.02), 0, 1), range));
    },
    { passive: false },
  );
  slot.addEventListener('dblclick', () => sendNow(unitToValue(0.75, range)));
  requestAnimationFrame(draw);
  draw();
  return fader;
}
