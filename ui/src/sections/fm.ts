// The FM section: routing amount and index, the FM mode and width of each modulating oscillator, and the
// particle granular stage, which stays bright while FM is off.
import { sendParam, sendTextParam } from '../bridge/params';
import { translate } from '../i18n/translate';
import type { OscRecord, SynthParams } from '../store/synthParams';
import { el } from '../widgets/dom';
import { SectionGroup } from '../widgets/frames';
import { Knob } from '../widgets/knob';
import { SectionKey } from '../widgets/switches';
import { choiceList, num } from './sectionParts';

export const fmModes: [string, string][] = [
  ['phase', 'Phase Mod'], ['freq', 'Freq Mod'], ['ring', 'Ring Mod'], ['pw', 'PW Mod'],
  ['sync', 'HTE Sync'], ['pdsq', 'PD Square'], ['pdsaw', 'PD Saw'], ['pdpulse', 'PD Saw Pulse'],
];

function particleStage(record: SynthParams): HTMLElement {
  if (typeof record.particle !== 'object' || record.particle === null) record.particle = {};
  const particle = record.particle as Record<string, unknown>;
  const stage = el('div', 'particle-section particle');
  const head = el('div', 'particle-head');
  const on = particle.on !== false;
  stage.classList.toggle('particle-off', !on);
  head.append(
    el('span', 'particle-title', translate('Particle')),
    SectionKey({
      on, label: translate('Particle'), title: translate('Particle granular stage on/off'),
      onChange(next) {
        particle.on = next;
        stage.classList.toggle('particle-off', !next);
        void sendParam('particleOn', next ? 1 : 0);
      },
    }),
  );
  const knobs = el('div', 'knob-row particle-knobs');
  const fields: [string, string, string, number][] = [
    [translate('Mix'), 'particleMix', 'mix', 0], [translate('Size'), 'particleSize', 'size', 0.5],
    [translate('Density'), 'particleDensity', 'density', 0.5], [translate('Spread'), 'particleSpread', 'spread', 0.5],
    [translate('Pitch'), 'particlePitch', 'pitch', 0.5],
  ];
  for (const [label, param, key, fallback] of fields) {
    knobs.append(Knob({
      size: 'xs', label, param, value: num(particle[key], fallback), range: { min: 0, max: 1 }, default: fallback,
      onChange: (v) => (particle[key] = v),
    }));
  }
  stage.append(head, knobs);
  return stage;
}

export function FmSection(record: SynthParams): HTMLElement {
  const group = SectionGroup(translate('FM'), 'fm-group');
  group.el.querySelector('h3')!.append(SectionKey({
    on: record.fmOn !== false, label: translate('FM'), title: translate('FM on/off'),
    onChange(on) {
      record.fmOn = on;
      void sendParam('fmOn', on ? 1 : 0);
    },
  }));
  const knobs = el('div', 'knob-row');
  knobs.append(
    Knob({
      size: 'md', label: translate('Algorithm'), param: 'algorithm', value: num(record.algorithm, 1), range: { min: 0, max: 143, step: 1 },
      default: 1, onChange: (v) => (record.algorithm = v),
    }),
    Knob({
      size: 'md', label: translate('Mod Index'), param: 'modIndex', value: num(record.modIndex, 1), range: { min: 0, max: 4 },
      default: 1, onChange: (v) => (record.modIndex = v),
    }),
  );

  const oscOf = (n: number): OscRecord | undefined => record.oscs?.[n - 1];
  let selected = 2;
  const which = choiceList('fm-which', Array.from({ length: 7 }, (_, k) => [String(k + 2), `OSC ${k + 2}`]), '2');
  const segment = el('div', 'seg fm-mode-seg');
  const modeButtons = fmModes.map(([value, label]) => {
    const button = el('button', 'seg-btn', label);
    button.type = 'button';
    button.dataset.mode = value;
    button.addEventListener('click', () => {
      const osc = oscOf(selected);
      if (!osc) return;
      osc.mode = value;
      markMode();
      void sendTextParam(`osc${selected}Mode`, value);
    });
    return button;
  });
  segment.append(...modeButtons);
  const markMode = () => {
    const mode = String(oscOf(selected)?.mode ?? 'freq');
    modeButtons.forEach((b) => b.classList.toggle('on', b.dataset.mode === mode));
  };
  const modes = el('div', 'fm-modes');
  modes.append(which, segment);

  const widthHolder = el('div', 'knob-row fm-width');
  const buildWidth = () => {
    const osc = oscOf(selected);
    widthHolder.replaceChildren(Knob({
      size: 'sm', label: translate('Width'), param: `osc${selected}Width`, value: num(osc?.width, 64), range: { min: 0, max: 128 },
      onChange(v) {
        if (osc) osc.width = v;
      },
    }));
  };
  which.addEventListener('change', () => {
    selected = Number(which.value);
    markMode();
    buildWidth();
  });
  markMode();
  buildWidth();
  const hint = el('p', 'hint fm-hint', translate('001\u2013144 \u00b7 mode of the selected modulator'));
  group.body.append(knobs, modes, widthHolder, particleStage(record), hint);
  return group.el;
}

export function RingSection(record: SynthParams): HTMLElement {
  const group = SectionGroup(translate('Ring Modulator'), 'ring-group');
  group.el.querySelector('h3')!.append(SectionKey({
    on: record.ringOn !== false, label: translate('Ring Modulator'), title: translate('Ring Modulator on/off'),
    onChange(on) {
      record.ringOn = on;
      void sendParam('ringOn', on ? 1 : 0);
    },
  }));
  const row = el('div', 'knob-row');
  row.append(Knob({
    size: 'sm', label: translate('Ring'), param: 'ringAmount', value: num(record.ringAmount, 0), range: { min: 0, max: 1 },
    onChange: (v) => (record.ringAmount = v),
  }));
  group.body.append(row);
  return group.el;
}
