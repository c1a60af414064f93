// A stepped value bar with − and + buttons (held: repeat after 420 ms every 70 ms) and a draggable track.
import { ParamThrottle } from '../bridge/throttle';
import { followPointer } from './pointerDrag';
import { onWheelTurn } from './wheelGesture';
import { sendParam } from '../bridge/params';
import { setHelp } from '../shell/helpBubbles';
import { showsValue } from '../layout/sectionInputs';
import { clamp, el } from './dom';
import { snapToStep, valueToUnit } from './values';

export interface StepBarOptions {
  param: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  label?: string;
  hint?: string;
  onChange?: (value: number) => void;
}

export function StepBar(options: StepBarOptions): HTMLElement {
  const range = { min: options.min, max: options.max, step: options.step ?? 1 };
  const step = range.step;
  const name = options.label ?? options.param;
  const throttle = new ParamThrottle(40);
  let value = snapToStep(options.value, range);
  showsValue(options.value, (next) => {
    value = snapToStep(next as number, range);
    draw();
  }, options.param);
  let dragging = false;

  const bar = el('div', 'step-bar');
  if (options.hint) setHelp(bar, options.hint);
  const minus = el('button', 'step-btn', '\u2212');
  const plus = el('button', 'step-btn', '+');
  minus.type = plus.type = 'button';
  setHelp(minus, `${name} \u2212`);
  setHelp(plus, `${name} +`);
  minus.setAttribute('aria-label', `${name}: \u2212`);
  plus.setAttribute('aria-label', `${name}: +`);
  const track = el('div', 'step-track');
  track.tabIndex = 0;
  track.setAttribute('role', 'slider');
  track.setAttribute('aria-valuemin', String(range.min));
  track.setAttribute('aria-valuemax', String(range.max));
  const fill = el('div', 'step-fill');
  const text = el('div', 'step-value');
  track.append(fill, text);
  bar.append(minus, track, plus);
  if (options.label) bar.append(el('div', 'step-label', options.label));

  function draw(): void {
    fill.style.width = `${valueToUnit(value, range) * 100}%`;
    text.textContent = String(value);
    track.setAttribute('aria-valuenow', String(value));
    minus.disabled = value <= range.min;
    plus.disabled = value >= range.max;
    bar.classList.toggle('at-min', value <= range.min);
    bar.classList.toggle('at-max', value >= range.max);
  }

  function set(next: number): void {
    const snapped = snapToStep(next, range);
    if (snapped === value) return;
    value = snapped;
    draw();
    if (dragging) throttle.push(options.param, value);
    else void sendParam(options.param, value);
    options.onChange?.(value);
  }

  function holdRepeat(button: HTMLButtonElement, direction: number): void {
    let delay: ReturnType<typeof setTimeout> | null = null;
    let repeat: ReturnType<typeof setInterval> | null = null;
    let pointerStep = false;
    const stop = () => {
      if (delay !== null) clearTimeout(delay);
      if (repeat !== null) clearInterval(repeat);
      delay = repeat = null;
      bar.classList.remove('stepping');
      window.removeEventListener('blur', stop);
    };
    button.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      pointerStep = true;
      set(value + direction * step);
      bar.classList.add('stepping');
      delay = setTimeout(() => {
        repeat = setInterval(() => set(value + direction * step), 70);
      }, 420);
      window.addEventListener('blur', stop);
    });
    button.addEventListener('pointerup', stop);
    button.addEventListener('pointercancel', stop);
    button.addEventListener('pointerleave', stop);
    button.addEventListener('click', (event) => {
      // A click from the keyboard has no pointer press before it.
      if (pointerStep || event.detail > 0) {
        pointerStep = false;
        return;
      }
      set(value + direction * step);
    });
  }
  holdRepeat(minus, -1);
  holdRepeat(plus, 1);

  function valueAt(clientX: number): number {
    const rect = track.getBoundingClientRect();
    if (rect.width <= 0) return range.min;
    return range.min + clamp((clientX - rect.left) / rect.width, 0, 1) * (range.max - range.min);
  }
  track.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    track.focus();
    track.classList.add('dragging');
    dragging = true;
    followPointer(track, event, (move) => set(valueAt(move.clientX)), () => {
      dragging = false;
      track.classList.remove('dragging');
      throttle.flushNow();
    });
    set(valueAt(event.clientX));
  });
  onWheelTurn(track, (event) => set(value + (event.deltaY > 0 ? -step : step)));
  track.addEventListener('keydown', (event) => {
    const moves: Record<string, number> = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1, PageUp: 4, PageDown: -4 };
    if (event.key in moves) set(value + moves[event.key] * step);
    else if (event.key === 'Home') set(range.min);
    else if (event.key === 'End') set(range.max);
    else return;
    event.preventDefault();
  });

  draw();
  return bar;
}
