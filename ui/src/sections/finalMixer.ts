// The Final Mixer: output gain and pan with the master meter, tuning, voices, mono and glide, MPE and MIDI channel.
import { invokeCommand } from '../bridge/commands';
import { meterPoller } from '../bridge/meterPoller';
import { sendParam, sendTextParam } from '../bridge/params';
import { showsValue } from '../layout/sectionInputs';
import { translatable, translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import type { SynthParams } from '../store/synthParams';
import { clamp, el, setStyle } from '../widgets/dom';
import { FoldButton, LedButton, SectionGroup, SectionHead } from '../widgets/frames';
import { Knob } from '../widgets/knob';
import { MasterVu } from '../widgets/masterVu';
import { StepBar } from '../widgets/stepBar';
import { SectionKey } from '../widgets/switches';

export const tunings: [string, string][] = [
  ['equal', translatable('Equal')], ['just', translatable('Just (5-limit)')], ['pythagorean', translatable('Pythagorean')],
  ['meantone', translatable('Meantone 1/4')], ['werckmeister', translatable('Werckmeister III')],
  ['rast', translatable('Rast (quarter-tone)')], ['custom', translatable('Custom')],
];
export const noteNames = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

const num = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

function select(className: string, hint: string, options: [string, string][], value: string): HTMLSelectElement {
  const list = el('select', `setting-select ${className}`);
  setHelp(list, hint);
  for (const [v, label] of options) {
    const option = el('option', '', label);
    option.value = v;
    list.append(option);
  }
  list.value = value;
  return list;
}

function lights(count: number, className: string, title: (n: number) => string): HTMLElement[] {
  return Array.from({ length: count }, (_, i) => {
    const light = el('i', className);
    setHelp(light, title(i + 1));
    return light;
  });
}

export function FinalMixerSection(record: SynthParams): HTMLElement {
  const group = SectionGroup(translate('Final Mixer'), 'final-group');
  const master = MasterVu();

  const gainRow = el('div', 'knob-row');
  gainRow.append(
    Knob({
      size: 'sm', label: translate('Gain'), param: 'finalGain', value: num(record.finalGain, 1), range: { min: 0, max: 2 }, default: 1,
      onChange(value) {
        record.finalGain = value;
        void invokeCommand('set_final_gain', { gain: value }).catch(() => {});
      },
    }),
    Knob({ size: 'sm', label: translate('Pan'), param: 'pan', value: num(record.pan, 0.5), range: { min: 0, max: 1 }, default: 0.5, onChange: (v) => (record.pan = v) }),
  );
  const pitchRow = el('div', 'knob-row');
  pitchRow.append(
    Knob({ size: 'xs', label: translate('Bend'), param: 'bendRange', value: num(record.bendRange, 2), range: { min: 0, max: 24, step: 1 }, default: 2, onChange: (v) => (record.bendRange = v) }),
    Knob({
      size: 'xs', label: translate('Global Pitch'), param: 'globalPitch', value: num(record.globalPitch, 0), range: { min: -24, max: 24, step: 1 }, default: 0,
      hint: translate('Transposes the whole patch in semitones. The pitch wheel offsets it.'), onChange: (v) => (record.globalPitch = v),
    }),
  );

  let tuning = typeof record.tuning === 'string' ? record.tuning : 'equal';
  let root = clamp(Math.round(num(record.tuningRoot, 0)), 0, 11);
  const tuningList = select('tuning-select', translate('Microtuning'), tunings.map(([v, l]) => [v, translate(l)]), tuning);
  const rootList = select('root-select', translate('Tuning root'), noteNames.map((n, i) => [String(i), n]), String(root));
  const tuningRow = el('div', 'tuning-row');
  tuningRow.append(tuningList, rootList);
  const cents = el('div', 'knob-row cents-block');
  function buildCents(): void {
    cents.hidden = tuning !== 'custom';
    if (cents.hidden) return cents.replaceChildren();
    const values = Array.isArray(record.tuningCents) ? (record.tuningCents as number[]) : [];
    cents.replaceChildren(
      ...noteNames.map((_, d) =>
        Knob({
          size: 'xs', label: noteNames[(root + d) % 12], param: `tuningCent${d + 1}`, value: Math.round(num(values[d], 0)),
          range: { min: -100, max: 100, step: 1 },
          onChange(value) {
            if (!Array.isArray(record.tuningCents)) record.tuningCents = Array(12).fill(0);
            (record.tuningCents as number[])[d] = Math.round(value);
          },
        }),
      ),
    );
  }
  tuningList.addEventListener('change', async () => {
    tuning = tuningList.value;
    record.tuning = tuning;
    await sendTextParam('tuning', tuning);
    if (tuning === 'custom') {
      const answer = await invokeCommand<SynthParams>('get_params').catch(() => null);
      if (answer && Array.isArray(answer.tuningCents)) record.tuningCents = answer.tuningCents;
    }
    buildCents();
  });
  rootList.addEventListener('change', () => {
    root = Number(rootList.value);
    record.tuningRoot = root;
    void sendParam('tuningRoot', root);
    buildCents();
  });
  buildCents();
  const left = el('div', 'final-col');
  left.append(gainRow, pitchRow, tuningRow, cents);

  let voices = clamp(Math.round(num(record.voices, 8)), 1, 16);
  const voiceCount = el('span', 'voice-count', String(voices));
  const voiceLights = lights(16, 'voice-led', (n) => translate('Voice {n}', { n }));
  const activity = voiceLights.map(() => 0);
  const markAbsent = () => voiceLights.forEach((light, i) => light.classList.toggle('absent', i >= voices));
  const voiceBar = StepBar({
    param: 'voices', value: voices, min: 1, max: 16, label: translate('Voices'), hint: translate('Polyphony: how many notes can sound at once (1–16)'),
    onChange(value) {
      voices = Math.round(value);
      record.voices = voices;
      voiceCount.textContent = String(voices);
      markAbsent();
    },
  });
  let mono = record.mono === true;
  const monoButton = LedButton(translate('Mono'), 'amber', mono ? 'on' : '');
  showsValue(mono, (next) => {
    mono = next === true;
    monoButton.classList.toggle('on', mono);
  });
  setHelp(monoButton, translate('Mono: one note at a time, legato, last-note priority'));
  monoButton.addEventListener('click', () => {
    mono = !mono;
    record.mono = mono;
    monoButton.classList.toggle('on', mono);
    void sendParam('mono', mono ? 1 : 0);
  });
  const glide = Knob({
    size: 'xs', kind: 'time', label: translate('Glide'), param: 'glide', value: num(record.glide, 0), range: { min: 0, max: 2 },
    hint: translate('Portamento: how long each note takes to slide from the previous one. 0 = off.'), onChange: (v) => (record.glide = v),
  });
  const monoRow = el('div', 'mono-row');
  monoRow.append(monoButton, glide);
  const voiceRow = el('div', 'led-row voice-leds');
  voiceRow.append(...voiceLights);
  markAbsent();

  let channel = typeof record.midiChannel === 'string' ? record.midiChannel : 'omni';
  const channelLights = lights(16, 'ch-led', (n) => translate('Ch {n}', { n }));
  const channelRow = el('div', 'led-row ch-leds');
  channelRow.append(...channelLights);
  const drawChannels = () => {
    const all = channel === 'omni' || channel === 'unison';
    channelRow.classList.toggle('all', all);
    channelLights.forEach((light, i) => {
      light.classList.toggle('wide', all);
      light.classList.toggle('lit', !all && channel === String(i + 1));
    });
  };
  const channelOptions: [string, string][] = [
    ['omni', translate('Omni')], ['unison', translate('Unison')],
    ...Array.from({ length: 16 }, (_, i): [string, string] => [String(i + 1), translate('Ch {n}', { n: i + 1 })]),
  ];
  const channelList = select('channel-select', translate('MIDI receive channel'), channelOptions, channel);
  channelList.addEventListener('change', () => {
    channel = channelList.value;
    record.midiChannel = channel;
    drawChannels();
    void sendTextParam('midiChannel', channel);
  });
  const mpe = SectionKey({
    on: record.mpe === true, label: translate('MPE'), title: translate('MPE (MIDI Polyphonic Expression)'),
    onChange(on) {
      record.mpe = on;
      drawChannels();
      void sendParam('mpe', on ? 1 : 0);
    },
  });
  const channelPick = el('div', 'channel-row');
  channelPick.append(channelList, channelRow);
  drawChannels();

  const right = el('div', 'final-col');
  right.append(
    el('div', 'glow-line'), SectionHead(translate('Voices'), voiceCount), voiceBar, monoRow, voiceRow,
    el('div', 'glow-line'), SectionHead(translate('MIDI'), mpe), channelPick,
  );
  const columns = el('div', 'final-columns');
  columns.append(left, right);
  group.body.append(master.el, columns);
  FoldButton(group, 'finalmix');

  meterPoller.subscribe((snapshot) => {
    if (!master.el.isConnected) return false;
    const vu = Array.isArray(snapshot.vu) ? snapshot.vu : [0, 0];
    master.feed(num(vu[0], 0), num(vu[1], 0));
    voiceLights.forEach((light, k) => {
      const x = num(snapshot.voices?.[k], 0);
      activity[k] = x > 0.01 ? 1 : Math.max(0, activity[k] - 0.34);
      light.classList.toggle('lit', activity[k] > 0);
      setStyle(light, '--vlevel', String(x));
    });
    return true;
  });
  return group.el;
}
