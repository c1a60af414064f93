// The rotary knob: 200 px of vertical travel cover its range; wheel, double-click and typing set it too.
import { ParamThrottle } from '../bridge/throttle';
import { verticalTravel } from './verticalTravel';
import { sendParam } from '../bridge/params';
import { setHelp } from '../shell/helpBubbles';
import { showsValue } from '../layout/sectionInputs';
import { clamp, el, svg } from './dom';
import { defaultValueFor, formatValue, valueToUnit, type Range, type ValueKind } from './values';

// Three quarters of a circle of radius 44 around the middle, from lower left clockwise to lower right.
const knobArcPath = 'M 18.887 81.113 A 44 44 0 1 1 81.113 81.113';

export type KnobSize = 'xs' | 'sm' | 'md' | 'xl';

export interface KnobOptions {
  label?: string;
  param: string;
  value: number;
  range: Range;
  default?: number;
  size?: KnobSize;
  kind?: ValueKind;
  hint?: string;
  hideLabel?: boolean;
  onChange?: (value: number) => void;
  register?: Map<string, (value: number) => void>;
  // Where the knob's values go; a single parameter change unless a section routes them elsewhere.
  send?: (name: string, value: number) => unknown;
}

export function Knob(options: KnobOptions): HTMLElement {
  const { param, range } = options;
  const size = options.size ?? 'md';
  const kind = options.kind ?? 'plain';
  let builtValue = options.value;
  const send = options.send ?? sendParam;
  const throttle = new ParamThrottle(40, send);
  let value = options.value;
  showsValue(value, (next) => {
    value = builtValue = next as number;
    draw();
  }, param);

  const column = el('div', `ctl ${size}`);
  const body = el('div', `knob ${size}`);
  // The arc is drawn in place rather than rotated, and its glow is two soft strokes under it rather than a
  // blur filter: a switch of patch redraws every knob, and transforms and filters are what painting pays for.
  const arc = svg('svg', { class: 'knob-arc', viewBox: '0 0 100 100' });
  const track = svg('path', { class: 'knob-track', d: knobArcPath });
  const glows = ['knob-glow wide', 'knob-glow'].map((name) => svg('path', { class: name, d: knobArcPath, pathLength: 100 }));
  const valueArc = svg('path', { class: 'knob-value', d: knobArcPath, pathLength: 100 });
  const valueStrokes = [...glows, valueArc];
  arc.append(track, ...glows, valueArc);
  const face = el('div', 'knob-face');
  const pointer = el('div', 'knob-ptr');
  face.append(pointer);
  body.append(arc, face);
  const valueBox = el('div', 'ctl-value');
  column.append(body, valueBox);
  if (!options.hideLabel) column.append(el('div', 'ctl-label', options.label ?? ''));
  if (options.hint) setHelp(column, options.hint);
  column.dataset.param = param;

  function draw(): void {
    const u = valueToUnit(value, range);
    // An empty arc would still show its round cap as a dot.
    const dashes = `${u * 100} 200`;
    const visibility = u < 0.004 ? 'hidden' : 'visible';
    for (const stroke of valueStrokes) {
      stroke.style.strokeDasharray = dashes;
      stroke.style.visibility = visibility;
    }
    pointer.style.transform = `rotate(${-135 + u * 270}deg)`;
    // The same text again would still be laid out and painted anew.
    const text = formatValue(value, range, kind);
    if (!valueBox.querySelector('input') && valueBox.textContent !== text) valueBox.textContent = text;
  }

  function commit(next: number): void {
    value = next;
    draw();
    // The owner stores the value first: a section that sends its whole state must send the new one.
    options.onChange?.(value);
    void send(param, value);
  }

  // 200 px of travel cover the range; each wheel step moves 1.2 % of it.
  verticalTravel(body, body, {
    range, param, throttle, commit,
    value: () => value,
    show(next) {
      value = next;
      draw();
      options.onChange?.(value);
    },
    unitsPerPixel: () => 0.005,
    wheelStep: 0.012,
  });

  body.addEventListener('dblclick', () => {
    commit(options.default ?? defaultValueFor(param) ?? builtValue);
  });

  valueBox.addEventListener('click', () => {
    if (valueBox.querySelector('input')) return;
    const input = el('input', 'ctl-value-input');
    input.type = 'text';
    input.value = String(Math.round(value * 1000) / 1000);
    valueBox.textContent = '';
    valueBox.append(input);
    input.focus();
    input.select();
    let done = false;
    const finish = (accept: boolean) => {
      if (done) return;
      done = true;
      const typed = Number(input.value.trim());
      input.remove();
      if (accept && input.value.trim() !== '' && Number.isFinite(typed)) commit(clamp(typed, range.min, range.max));
      else draw();
    };
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') finish(true);
      else if (event.key === 'Escape') finish(false);
    });
    input.addEventListener('blur', () => finish(true));
  });

  options.register?.set(param, (next: number) => {
    value = clamp(next, range.min, range.max);
    draw();
  });

  draw();
  return column;
}
