// The LFO section: five LFOs on tabs with destination, shape, rate, depth, timing, a preview and, for the
// Step shape, a 64-step value editor.
import { sendParam, sendTextParam } from '../bridge/params';
import { translatable, translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import type { SynthParams } from '../store/synthParams';
import { clamp, el, svg } from '../widgets/dom';
import { followPointer } from '../widgets/pointerDrag';
import { SectionGroup } from '../widgets/frames';
import { Knob } from '../widgets/knob';
import { SectionKey } from '../widgets/switches';
import { numberedTabs } from './envelopes';
import { buildPart, drawing } from '../layout/sectionInputs';
import { choiceList, field, num } from './sectionParts';

export const lfoShapes = ['Sine', 'Triangle', 'Saw Up', 'Saw Down', 'Square', 'Pulse 27%', 'Pulse 13%', 'S&H', 'Noise', 'Random', 'Step'];

export const lfoDestinations: [string, string, number][] = [
  ['off', 'Off', 1], ['pitch', 'Pitch (\u00b1semi)', 24], ['cutoff', 'Cutoff (\u00b1Hz)', 8000], ['resonance', 'Resonance', 1],
  ['level', 'Level (gain)', 1], ['pan', 'Pan', 1], ['scan', 'Wave Scan', 255],
];

// The back end keeps a destination under its label ("Cutoff", "Wave Scan").
export function lfoDestinationOf(stored: unknown): string {
  if (typeof stored !== 'string') return 'off';
  const word = stored.trim().toLowerCase();
  const found = lfoDestinations.find(([value, label]) => value === word || label.toLowerCase() === word);
  return found ? found[0] : stored;
}

export function depthBound(dest: string): number {
  return lfoDestinations.find(([value]) => value === dest)?.[2] ?? 1;
}

// Two seconds of the shape; the random shapes show a fixed staircase, not the step values.
export function lfoPreviewPath(shape: string, rate: number): string {
  const a = 22;
  const cycles = Math.max(0.5, rate * 2);
  const parts = ['M 0 30'];
  for (let x = 0; x <= 200; x += 2) {
    const phi = ((x / 200) * cycles) % 1;
    let d: number;
    switch (shape) {
      case 'Triangle': d = 1 - 4 * Math.abs(phi - 0.5); break;
      case 'Saw Up': d = 2 * phi - 1; break;
      case 'Saw Down': d = 1 - 2 * phi; break;
      case 'Square': d = phi < 0.5 ? 1 : -1; break;
      case 'Pulse 27%': d = phi < 0.27 ? 1 : -1; break;
      case 'Pulse 13%': d = phi < 0.13 ? 1 : -1; break;
      case 'S&H': case 'Noise': case 'Random': case 'Step':
        d = Math.sin(Math.floor(phi * (shape === 'Random' ? 8 : 16)) * 12.9898) * 0.9; break;
      default: d = Math.sin(2 * Math.PI * phi);
    }
    parts.push(`L ${x} ${Math.round((30 - d * a) * 10) / 10}`);
  }
  return parts.join(' ');
}

// With Semi Lock the value lands on whole semitones of a ±24 range.
export function stepValueAt(fraction: number, semiLock: boolean): number {
  const value = Math.round((2 * clamp(fraction, 0, 1) - 1) * 128);
  return semiLock ? (Math.round((value / 128) * 24) / 24) * 128 : value;
}

function LfoStepEditor(lfo: Record<string, unknown>, n: number, onValues: () => void): HTMLElement {
  const editor = el('div', 'step-editor');
  const values: number[] = Array.from({ length: 64 }, (_, i) => num((lfo.stepValues as unknown[] | undefined)?.[i], 0));
  let count = clamp(Math.round(num(lfo.steps, 8)), 2, 64);
  const bars = el('div', 'step-bars');
  const barEls = values.map((_, i) => {
    const bar = el('div', 'step-bar');
    bar.dataset.step = String(i + 1);
    bar.append(el('div', 'step-fill'));
    bars.append(bar);
    return bar;
  });
  const drawBar = (i: number) => {
    const v = values[i];
    const fill = barEls[i].firstElementChild as HTMLElement;
    fill.style.height = `${(Math.abs(v) / 128) * 50}%`;
    fill.style.bottom = v >= 0 ? '50%' : `${50 - (Math.abs(v) / 128) * 50}%`;
    setHelp(barEls[i], `${i + 1}: ${v.toFixed(1)}`);
  };
  const drawUnused = () => barEls.forEach((bar, i) => bar.classList.toggle('unused', i >= count));
  values.forEach((_, i) => drawBar(i));
  drawUnused();

  const head = el('div', 'step-editor-head');
  head.append(
    Knob({
      size: 'xs', label: translate('Steps'), param: `lfo${n}Steps`, value: count, range: { min: 2, max: 64, step: 1 },
      hint: translate('How many steps the sequence runs through.'),
      onChange(value) {
        count = clamp(Math.round(value), 2, 64);
        lfo.steps = count;
        drawUnused();
      },
    }),
    field(translate('Semi Lock'), SectionKey({
      on: lfo.semiLock === true, label: translate('Semi Lock'), title: translate('Snap the steps to semitones, so the LFO plays a melody'),
      onChange(on) {
        lfo.semiLock = on;
        void sendParam(`lfo${n}SemiLock`, on ? 1 : 0);
      },
    })),
  );

  // One stroke changes the pressed bar only and sends the whole row once, at its end.
  bars.addEventListener('pointerdown', (event) => {
    const bar = (event.target as Element).closest<HTMLElement>('.step-bar');
    if (event.button !== 0 || !bar) return;
    event.preventDefault();
    const i = Number(bar.dataset.step) - 1;
    const setAt = (clientY: number) => {
      const r = bar.getBoundingClientRect();
      values[i] = stepValueAt(1 - (clientY - r.top) / Math.max(1, r.height), lfo.semiLock === true);
      lfo.stepValues = [...values];
      drawBar(i);
      onValues();
    };
    setAt(event.clientY);
    followPointer(bars, event, (move) => setAt(move.clientY), () => {
      void sendTextParam(`lfo${n}StepValues`, values.join(','));
    });
  });
  editor.append(head, bars);
  return editor;
}

function lfoBody(record: SynthParams, i: number): HTMLElement {
  const n = i + 1;
  if (!record.lfos[i]) record.lfos[i] = { rate: 4, wave: 'Sine', dest: 'off', amount: 0 };
  const lfo = record.lfos[i];
  const body = el('div', 'lfo-body');
  const name = (field: string) => `lfo${n}${field}`;
  const dest = lfoDestinationOf(lfo.dest);
  const wave = () => {
    const shape = lfo.wave;
    return typeof shape === 'string' ? shape : 'Sine';
  };

  const destList = choiceList('lfo-dest', lfoDestinations.map(([v, label]) => [v, translate(label)]), dest);
  destList.addEventListener('change', () => {
    lfo.dest = destList.value;
    void sendTextParam(name('Dest'), destList.value);
    body.replaceWith(lfoBody(record, i));
  });
  const shapeList = choiceList('lfo-shape', lfoShapes.map((s) => [s, translate(s)]), wave());
  // The preview and the step editor follow what the lists and knobs show: a new patch draws them again.
  const path = svg('path', { class: 'env-line' });
  const redraw = drawing(() => path.setAttribute('d', lfoPreviewPath(wave(), num(lfo.rate, 4))));
  const editorHolder = el('div', 'step-editor-holder');
  const showEditor = drawing(() => editorHolder.replaceChildren(...(wave() === 'Step' ? [LfoStepEditor(lfo, n, redraw)] : [])));
  shapeList.addEventListener('change', () => {
    lfo.wave = shapeList.value;
    redraw();
    void sendTextParam(name('Wave'), shapeList.value);
    showEditor();
  });
  const choices = el('div', 'lfo-choices');
  choices.append(field(translate('To'), destList), field(translate('Shape'), shapeList));

  const bound = depthBound(dest);
  const main = el('div', 'knob-row lfo-main');
  main.append(
    Knob({
      size: 'sm', label: translate('Rate'), param: name('Rate'), value: num(lfo.rate, 4), range: { min: 0.02, max: 40 }, kind: 'hz',
      onChange(value) {
        lfo.rate = value;
        redraw();
      },
    }),
    Knob({
      size: 'sm', label: translate('Depth'), param: name('Amount'), value: num(lfo.amount, 0), range: { min: -bound, max: bound },
      onChange(value) {
        lfo.amount = value;
        redraw();
      },
    }),
  );
  const timing = el('div', 'knob-row lfo-timing');
  const small: [string, string, string, number, number, string, boolean][] = [
    [translatable('Delay'), 'Delay', 'delay', 0, 10, translatable('How long the LFO stays silent before it starts.'), true],
    [translatable('Fade In'), 'FadeIn', 'fadeIn', 0, 20, translatable('How long the LFO takes to reach full strength after the delay.'), true],
    [translatable('Phase'), 'Phase', 'phase', 0, 360, translatable('Where in the cycle the LFO starts, in degrees.'), false],
    [translatable('Level'), 'Level', 'level', 0, 1, translatable('Master depth for every route that uses this LFO.'), false],
    [translatable('Smooth'), 'Smooth', 'smooth', 0, 1, translatable('Glides between adjacent values, turning a square or saw into a slope.'), false],
  ];
  for (const [label, field_, key, min, max, hint, time] of small) {
    timing.append(Knob({
      size: 'xs', label: translate(label), param: name(field_), value: num(lfo[key], key === 'level' ? 1 : 0), range: { min, max },
      kind: time ? 'time' : 'plain', hint: translate(hint), onChange: (v) => (lfo[key] = v),
    }));
  }
  timing.append(Knob({
    size: 'xs', label: translate('Quantize'), param: name('Quantize'), value: num(lfo.quantize, 0), range: { min: 0, max: 32, step: 1 },
    hint: translate('Snaps the output to a number of steps, turning a sweep into an arpeggio.'), onChange: (v) => (lfo.quantize = Math.round(v)),
  }));

  const trig = choiceList('lfo-trig', [['poly', translate('Poly')], ['single', translate('Single')], ['off', translate('Off')]],
    typeof lfo.trigSync === 'string' ? lfo.trigSync : 'poly', translate('Whether each note restarts its own LFO, one shared LFO, or none.'));
  trig.addEventListener('change', () => {
    lfo.trigSync = trig.value;
    void sendTextParam(name('TrigSync'), trig.value);
  });
  const sync = el('div', 'lfo-sync');
  sync.append(
    field(translate('Trig Sync'), trig),
    field(translate('One-Shot'), SectionKey({
      on: lfo.oneShot === true, label: translate('One-Shot'), title: translate('Run the LFO once, then stop'),
      onChange(on) {
        lfo.oneShot = on;
        void sendParam(name('OneShot'), on ? 1 : 0);
      },
    })),
  );

  const scope = el('div', 'lfo-scope');
  const picture = svg('svg', { class: 'lfo-svg', viewBox: '0 0 200 60', preserveAspectRatio: 'none' });
  for (const y of [15, 30, 45]) picture.append(svg('line', { class: 'env-grid', x1: 0, y1: y, x2: 200, y2: y }));
  picture.append(path);
  scope.append(picture);
  body.append(choices, main, timing, sync, scope, editorHolder);
  return body;
}

export function LfoSection(record: SynthParams): HTMLElement {
  const group = SectionGroup(translate('LFO'), 'lfo-group');
  if (!Array.isArray(record.lfos)) record.lfos = [];
  const holder = el('div', 'lfo-holder');
  // The LFO shown can be built again alone when a new patch changes its destination.
  const body = (i: number) => buildPart(record, (r) => [lfoBody(r, i)])[0];
  group.body.append(numberedTabs('LFO', body, holder), holder);
  return group.el;
}
