// The Mixer: one strip per sound source with its meter, on switch, solo key, level fader and pan.
import { translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import { defaultNoiseSource } from '../store/defaults';
import type { NoiseRecord, SynthParams } from '../store/synthParams';
import { el } from '../widgets/dom';
import { Fader } from '../widgets/fader';
import { SectionGroup } from '../widgets/frames';
import { PanSlider } from '../widgets/panSlider';
import { SegmentVu } from '../widgets/segmentVu';
import { SquareSwitch } from '../widgets/switches';
import { applyMixerState, clearMixerStrips, mixerStrips, registerMeter, soloedSource, toggleSolo } from './mixerState';
import { num } from './sectionParts';

function strip(record: SynthParams, index: number, source: Record<string, unknown>, switchTitle: string, noise: boolean): HTMLElement {
  const n = index + 1;
  const element = el('div', noise ? 'mix-strip noise-strip' : 'mix-strip');
  const meter = SegmentVu();
  registerMeter(index, meter);
  const on = noise ? source.on === true : source.on !== false;
  const power = SquareSwitch({
    on, title: switchTitle,
    onChange(next) {
      source.on = next;
      applyMixerState(record);
    },
  });
  const solo = el('button', 'solo-key', 'S');
  solo.type = 'button';
  setHelp(solo, translate('Solo oscillator {n}', { n }));
  solo.classList.toggle('on', soloedSource() === index);
  solo.addEventListener('click', () => {
    toggleSolo(index);
    applyMixerState(record);
  });
  element.append(
    el('div', 'mix-num', String(n)), meter.el, power, solo,
    Fader({ param: `osc${n}Level`, value: num(source.level, 0), range: { min: 0, max: 1 }, onChange: (v) => (source.level = v) }),
    PanSlider({ param: `osc${n}Pan`, value: num(source.pan, 0.5), onChange: (v) => (source.pan = v) }),
  );
  element.classList.toggle('muted', !on);
  mixerStrips[index] = { strip: element, power, solo };
  return element;
}

export function MixerSection(record: SynthParams): HTMLElement {
  const group = SectionGroup(translate('Mixer'), 'mixer-group');
  const strips = el('div', 'mix-strips');
  clearMixerStrips();
  if (!Array.isArray(record.oscs)) record.oscs = [];
  for (let i = 0; i < 8; i++) {
    const osc = (record.oscs[i] ?? { level: 0, on: true }) as Record<string, unknown>;
    strips.append(strip(record, i, osc, translate('Oscillator {n} on/off', { n: i + 1 }), false));
  }
  if (!Array.isArray(record.noise)) record.noise = [];
  while (record.noise.length < 2) record.noise.push(defaultNoiseSource() as NoiseRecord);
  for (let k = 0; k < 2; k++) {
    strips.append(strip(record, 8 + k, record.noise[k], translate('Noise {n} on/off', { n: k + 1 }), true));
  }
  group.body.append(strips, el('div', 'mix-scope'));
  return group.el;
}
