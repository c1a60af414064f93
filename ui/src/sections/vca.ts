// The VCA section: amplifier levels and depths, and a signal-path strip that leads to each stage.
import { translatable, translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import type { SynthParams } from '../store/synthParams';
import { el } from '../widgets/dom';
import { SectionGroup } from '../widgets/frames';
import { Knob } from '../widgets/knob';
import { flashSection } from './flash';

const signalPath = translatable('Signal path: OSC \u2192 D. FILT \u2192 A. FILT \u2192 VCA \u2192 FX. Click a stage to go to it.');

interface Stage {
  label: string;
  text: string;
  tab?: 'digital' | 'analog';
  find(): HTMLElement | null;
}

const filterGroup = () => document.querySelector('.vcf-tabs')?.closest<HTMLElement>('.group') ?? null;

const stages: Stage[] = [
  { label: 'OSC', text: translatable('Oscillators: the source of the signal'), find: () => document.querySelector('[data-group-key="osc"]') },
  { label: 'D.FILT', text: translatable('Digital filter: first filter in the chain'), tab: 'digital', find: filterGroup },
  { label: 'A.FILT', text: translatable('Analog filter: second filter in the chain'), tab: 'analog', find: filterGroup },
  { label: 'VCA', text: translatable('VCA: the amplifier this section controls'), find: () => document.querySelector('.vca-group') },
  { label: 'FX', text: translatable('Effects: chorus, delay, reverb and the rest'), find: () => document.querySelector('[data-group-key="chorus"]') },
];

function goTo(stage: Stage): void {
  if (stage.tab) document.querySelector<HTMLElement>(`.vcf-tabs .env-tab[data-key="${stage.tab}"]`)?.click();
  const target = stage.find();
  if (!target) return;
  if (target.classList.contains('folded')) target.querySelector<HTMLElement>('.group-fold')?.click();
  flashSection(target);
}

export function VcaSection(record: SynthParams): HTMLElement {
  const group = SectionGroup('VCA', 'vca-group');
  const vca = record.vca;
  const strip = el('div', 'signal-flow');
  setHelp(strip, translate(signalPath));
  for (const stage of stages) {
    const button = el('button', 'flow-stage', stage.label);
    button.type = 'button';
    if (stage.label === 'VCA') button.classList.add('on');
    setHelp(button, `${translate(stage.text)} \u2014 ${translate('click to go there')}`);
    button.addEventListener('click', () => goTo(stage));
    strip.append(button);
  }
  const unipolar = { min: 0, max: 128 };
  const bipolar = { min: -64, max: 64 };
  const row1 = el('div', 'knob-row');
  row1.append(
    Knob({ size: 'sm', label: translate('OSCs Level'), param: 'vcaOscsLevel', value: vca.oscsLevel, range: unipolar, default: 128, onChange: (v) => (vca.oscsLevel = v) }),
    Knob({ size: 'sm', label: translate('D.Filt Level'), param: 'dFilterLevel', value: record.dfilter.level, range: unipolar, default: 64, onChange: (v) => (record.dfilter.level = v) }),
    Knob({ size: 'sm', label: translate('VCA Level'), param: 'vcaLevel', value: vca.vcaLevel, range: unipolar, default: 128, onChange: (v) => (vca.vcaLevel = v) }),
    Knob({ size: 'sm', label: translate('Patch Level'), param: 'level', value: record.level, range: { min: 0, max: 128, step: 1 }, default: 64, onChange: (v) => (record.level = v) }),
  );
  const row2 = el('div', 'knob-row');
  row2.append(
    Knob({ size: 'sm', label: translate('LFO 3 Amount'), param: 'vcaLfo3Amount', value: vca.lfo3Amount, range: bipolar, default: 0, onChange: (v) => (vca.lfo3Amount = v) }),
    Knob({ size: 'sm', label: translate('Velocity > ENV'), param: 'vcaVelocityEnv', value: vca.velocityEnv, range: bipolar, default: 64, onChange: (v) => (vca.velocityEnv = v) }),
    Knob({ size: 'sm', label: translate('PolyAT'), param: 'vcaPolyat', value: vca.polyat, range: bipolar, default: 0, onChange: (v) => (vca.polyat = v) }),
    Knob({ size: 'sm', label: translate('Initial Level'), param: 'vcaInitialLevel', value: vca.initialLevel, range: unipolar, default: 0, onChange: (v) => (vca.initialLevel = v) }),
  );
  group.body.append(
    strip,
    row1,
    row2,
    el('div', 'hint', translate('The lower four work inside the VCA Level ceiling.')),
    el('div', 'hint', translate(signalPath)),
  );
  return group.el;
}
