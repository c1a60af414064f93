// The twelve effect modules, all built by one builder from one table.
import { sendTextParam } from '../bridge/params';
import { translatable, translate } from '../i18n/translate';
import type { SynthParams } from '../store/synthParams';
import { el } from '../widgets/dom';
import { drawing, showsValue } from '../layout/sectionInputs';
import { FoldButton, SectionGroup } from '../widgets/frames';
import { Knob } from '../widgets/knob';
import { SquareSwitch } from '../widgets/switches';
import type { ValueKind } from '../widgets/values';
import { EqCurve } from './eqCurve';

interface EffectKnob {
  label: string;
  param: string;
  min: number;
  max: number;
  kind?: ValueKind;
  // Absent: the value the knob had when the module was built.
  reset?: number;
}

interface EffectDropDown {
  param: string;
  options: [string, string][];
}

interface EffectModule {
  key: string;
  title: string;
  switchParam: string;
  dropDown?: EffectDropDown;
  knobs: EffectKnob[];
}

const k = (label: string, param: string, min: number, max: number, kind: ValueKind, reset?: number): EffectKnob => ({ label, param, min, max, kind, reset });
const modulated = (name: string, rate: number, depth: number, offset: number, feedback: number): EffectKnob[] => [
  k(translatable('Rate'), `fx${name}Rate`, 0.02, 10, 'hz', rate),
  k(translatable('Depth'), `fx${name}Depth`, 0, 128, 'plain', depth),
  k(translatable('Offset'), `fx${name}Offset`, -180, 180, 'plain', offset),
  k(translatable('Fdbk'), `fx${name}Feedback`, -63, 63, 'plain', feedback),
];
const mix = (name: string, reset?: number) => k(translatable('Mix'), `fx${name}Mix`, 0, 100, 'plain', reset);

export const effectModules: readonly EffectModule[] = [
  { key: 'chorus', title: translatable('Chorus'), switchParam: 'fxChorusOn', knobs: [...modulated('Chorus', 0.5, 64, 180, 0), mix('Chorus', 50)] },
  { key: 'flanger', title: translatable('Flanger'), switchParam: 'fxFlangerOn', knobs: [...modulated('Flanger', 0.25, 72, 90, 30), mix('Flanger', 50)] },
  {
    key: 'phaser', title: translatable('Phaser'), switchParam: 'fxPhaserOn',
    knobs: [...modulated('Phaser', 0.3, 80, 90, 30), k(translatable('Stages'), 'fxPhaserStages', 2, 12, 'plain', 6), mix('Phaser', 50)],
  },
  {
    key: 'dist', title: translatable('Distortion'), switchParam: 'fxDistOn',
    knobs: [
      k(translatable('Drive'), 'fxDistDrive', 0, 128, 'plain', 32), k(translatable('Tone'), 'fxDistTone', -63, 63, 'plain', 0),
      k(translatable('Asym'), 'fxDistAsym', 0, 128, 'plain', 0), k(translatable('Curve'), 'fxDistCurve', 0, 128, 'plain', 24),
      k(translatable('Out'), 'fxDistOutput', -36, 24, 'plain', 0), mix('Dist', 100),
    ],
  },
  {
    key: 'lofi', title: translatable('Lo-Fi'), switchParam: 'fxLofiOn',
    knobs: [
      k(translatable('Bits'), 'fxLofiBits', 1, 16, 'plain', 8), k(translatable('Rate'), 'fxLofiRate', 500, 48000, 'hz', 11025),
      k(translatable('Tone'), 'fxLofiTone', 500, 20000, 'hz', 6000), mix('Lofi', 100),
    ],
  },
  {
    key: 'rotary', title: translatable('Rotary'), switchParam: 'fxRotaryOn',
    knobs: [
      k(translatable('Speed'), 'fxRotarySpeed', 0, 128, 'plain', 64), k(translatable('Xover'), 'fxRotaryCrossover', 100, 4000, 'hz', 800),
      k(translatable('Depth'), 'fxRotaryDepth', 0, 128, 'plain', 64), k(translatable('Inertia'), 'fxRotaryInertia', 0, 128, 'plain', 40),
      k(translatable('Spread'), 'fxRotarySpread', 0, 128, 'plain', 64), mix('Rotary', 80),
    ],
  },
  {
    key: 'tremolo', title: translatable('Tremolo'), switchParam: 'fxTremoloOn',
    knobs: [k(translatable('Rate'), 'fxTremoloRate', 0.05, 15, 'hz', 5), k(translatable('Depth'), 'fxTremoloDepth', 0, 128, 'plain', 64), mix('Tremolo', 100)],
  },
  {
    key: 'vibrato', title: translatable('Vibrato'), switchParam: 'fxVibratoOn',
    knobs: [k(translatable('Rate'), 'fxVibratoRate', 0.05, 15, 'hz', 5), k(translatable('Depth'), 'fxVibratoDepth', 0, 128, 'plain', 64), mix('Vibrato', 100)],
  },
  {
    key: 'wah', title: translatable('Wah'), switchParam: 'fxWahOn',
    dropDown: { param: 'fxWahMode', options: [['auto', translatable('Auto')], ['manual', translatable('Manual')]] },
    knobs: [
      k(translatable('Rate'), 'fxWahRate', 0.05, 10, 'hz', 1.5), k(translatable('Depth'), 'fxWahDepth', 0, 3, 'plain', 0.8),
      k(translatable('Cutoff'), 'fxWahCutoff', 100, 8000, 'hz', 1000), k(translatable('Q'), 'fxWahQ', 0.5, 10, 'plain', 5), mix('Wah', 100),
    ],
  },
  {
    key: 'echo', title: translatable('Echo (multitap)'), switchParam: 'fxDelayOn',
    dropDown: { param: 'fxDelayPan', options: [['off', translatable('Off')], ['bounce', translatable('Bounce')], ['pan', translatable('Sweep')]] },
    knobs: [
      k(translatable('Time'), 'fxDelayTime', 0.001, 3, 'time', 0.35), k(translatable('Fdbk'), 'fxDelayFeedback', 0, 128, 'plain', 64),
      k(translatable('Wet'), 'fxDelayWetTone', -64, 64, 'plain', 0), k(translatable('Fdbk'), 'fxDelayFeedbackTone', 0, 128, 'plain', 64),
      k(translatable('Taps'), 'fxDelayTaps', 1, 4, 'plain', 3), k(translatable('Speed'), 'fxDelayPanSpeed', 0, 128, 'plain', 0), mix('Delay', 30),
    ],
  },
  {
    key: 'eq', title: translatable('EQ'), switchParam: 'fxEqOn',
    knobs: [
      k(translatable('Low'), 'fxEqLowGain', -24, 24, 'gain'), k(translatable('Lo Frq'), 'fxEqLowFreq', 20, 1000, 'hz'),
      k(translatable('B1'), 'fxEqP1Gain', -24, 24, 'gain'), k(translatable('B1 Frq'), 'fxEqP1Freq', 20, 8000, 'hz'), k(translatable('B1 Q'), 'fxEqP1Q', 0.1, 10, 'plain'),
      k(translatable('B2'), 'fxEqP2Gain', -24, 24, 'gain'), k(translatable('B2 Frq'), 'fxEqP2Freq', 100, 12000, 'hz'), k(translatable('B2 Q'), 'fxEqP2Q', 0.1, 10, 'plain'),
      k(translatable('B3'), 'fxEqP3Gain', -24, 24, 'gain'), k(translatable('B3 Frq'), 'fxEqP3Freq', 500, 16000, 'hz'), k(translatable('B3 Q'), 'fxEqP3Q', 0.1, 10, 'plain'),
      k(translatable('High'), 'fxEqHighGain', -24, 24, 'gain'), k(translatable('Hi Frq'), 'fxEqHighFreq', 1000, 16000, 'hz'),
      k(translatable('Mix'), 'fxEqMix', 0, 100, 'plain'),
    ],
  },
  {
    key: 'reverb', title: translatable('Reverb'), switchParam: 'fxReverbOn',
    dropDown: {
      param: 'fxReverbType',
      options: [['room', translatable('Room')], ['hall', translatable('Hall')], ['plate', translatable('Plate')], ['chamber', translatable('Chamber')], ['shimmer', translatable('Shimmer')]],
    },
    knobs: [
      k(translatable('Pre'), 'fxReverbPredelay', 0.5, 250, 'ms', 20), k(translatable('Time'), 'fxReverbTime', 0.12, 90, 'time', 2),
      k(translatable('Size'), 'fxReverbSize', 0, 128, 'plain', 64), k(translatable('Diff'), 'fxReverbDiffusion', 0, 128, 'plain', 64),
      k(translatable('Dens'), 'fxReverbDensity', 0, 128, 'plain', 64), k(translatable('Early'), 'fxReverbErLevel', 0, 128, 'plain', 64),
      k(translatable('Mod'), 'fxReverbModDepth', 0, 128, 'plain', 32), k(translatable('Rate'), 'fxReverbModRate', 0.05, 8, 'hz', 0.6),
      k(translatable('Width'), 'fxReverbWidth', 0, 128, 'plain', 96), k(translatable('Tone'), 'fxReverbTone', -64, 64, 'plain', 0),
      k(translatable('Hi Dmp'), 'fxReverbHiDamp', 0, 128, 'plain', 64), k(translatable('Lo Cut'), 'fxReverbLoDamp', 0, 128, 'plain', 32),
      mix('Reverb', 25),
    ],
  },
];

// fxDelayOn is stored as delayOn.
export const recordField = (param: string) => param.charAt(2).toLowerCase() + param.slice(3);

export function EffectModuleSection(record: SynthParams, module: EffectModule): HTMLElement {
  if (!record.fx) record.fx = {};
  const fx = record.fx;
  const title = translate(module.title);
  const group = SectionGroup(title, `fx-mod fx-mod-${module.key}`);
  const onField = recordField(module.switchParam);
  const toggle = SquareSwitch({ on: fx[onField] === true, title: translate('{name} on/off', { name: title }), onChange: (next) => setOn(next) });
  let on = false;
  const drawOn = drawing(() => {
    on = fx[onField] === true;
    group.el.classList.toggle('off', !on);
  });
  const setOn = (next: boolean) => {
    fx[onField] = next;
    drawOn();
    void sendTextParam(module.switchParam, next ? 'on' : 'off');
  };
  group.el.querySelector('h3')!.append(toggle);

  if (module.dropDown) {
    const { param, options } = module.dropDown;
    const field = recordField(param);
    const list = el('select', 'setting-select fx-select');
    for (const [value, label] of options) {
      const option = el('option', '', translate(label));
      option.value = value;
      list.append(option);
    }
    const stored = fx[field];
    const choose = (value: unknown) => (list.value = typeof value === 'string' ? value : '');
    choose(stored);
    showsValue(stored, choose, param);
    list.addEventListener('change', () => {
      fx[field] = list.value;
      void sendTextParam(param, list.value);
    });
    group.body.append(list);
  }

  let curve: EqCurve | null = null;
  if (module.key === 'eq') {
    curve = EqCurve(record);
    curve.onEdit = () => {
      if (on) return;
      toggle.setOn(true);
      setOn(true);
    };
    group.body.append(curve.el);
  }

  const row = el('div', 'knob-row fx-knobs');
  for (const knob of module.knobs) {
    const field = recordField(knob.param);
    const stored = fx[field];
    const value = typeof stored === 'number' && Number.isFinite(stored) ? stored : knob.min;
    row.append(
      Knob({
        size: 'xs', label: translate(knob.label), param: knob.param, value, range: { min: knob.min, max: knob.max }, kind: knob.kind,
        default: knob.reset, register: curve?.knobs,
        onChange(next) {
          fx[field] = next;
          curve?.redraw();
        },
      }),
    );
  }
  group.body.append(row);
  FoldButton(group, `fx-${module.key}`);
  return group.el;
}

export function buildEffectModules(record: SynthParams): [string, HTMLElement][] {
  return effectModules.map((module) => [module.key, EffectModuleSection(record, module)]);
}

export const effectSectionBuilders = effectModules.map(
  (module) => [module.key, (record: SynthParams) => EffectModuleSection(record, module)] as [string, (record: SynthParams) => HTMLElement],
);
