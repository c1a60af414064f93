// The OSC section: eight oscillator rows with fixed roles and two noise rows, each with its fold-out detail.
import { sendParam, sendTextParam } from '../bridge/params';
import { translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import { defaultEnvelope, defaultNoiseSource } from '../store/defaults';
import type { NoiseRecord, OscRecord, SynthParams } from '../store/synthParams';
import { clamp, dispatchResize, el } from '../widgets/dom';
import { SectionGroup } from '../widgets/frames';
import { Knob } from '../widgets/knob';
import { SquareSwitch } from '../widgets/switches';
import { buildPart, drawing } from '../layout/sectionInputs';
import { applyMixerState, markSourceLive, sourceRows } from './mixerState';
import { OscillatorDetail } from './oscillatorDetail';
import {
  convertPitchValue, noiseKindLabel, noiseKinds, oscSourceText, pitchModeOf, pitchModes, roleKey, roleLabel, waveButtons,
} from './oscTexts';
import { choiceList, num } from './sectionParts';
import { openWavetableBrowser } from './wavetableBrowser';

// Rows refresh their source text when the start-up learns the wavetable names.
const sourceTextRefreshers: (() => void)[] = [];

export function refreshOscillatorSourceTexts(): void {
  sourceTextRefreshers.forEach((refresh) => refresh());
}

// The detail panel is filled when it first opens: most rows are never opened, and a rebuild stays quick.
function expandButton(n: number, detail: HTMLElement, fill: () => void): HTMLButtonElement {
  const button = el('button', 'osc-expand', '\u25b8');
  button.type = 'button';
  setHelp(button, translate('Edit oscillator {n} level, envelope and modulation', { n }));
  let filled = false;
  button.addEventListener('click', () => {
    if (!filled) {
      filled = true;
      fill();
    }
    const open = detail.classList.toggle('open');
    button.textContent = open ? '\u25be' : '\u25b8';
    button.classList.toggle('on', open);
    dispatchResize();
  });
  return button;
}

function powerSwitch(n: number, source: { on?: unknown }, fallback: boolean, record: SynthParams) {
  const on = source.on;
  return SquareSwitch({
    on: typeof on === 'boolean' ? on : fallback,
    title: translate('Oscillator {n} on/off', { n }),
    onChange(on) {
      source.on = on;
      applyMixerState(record);
    },
  });
}

function typeBadge(role: string, text: string): HTMLElement {
  const badge = el('span', `osc-type type-${role}`, text);
  setHelp(badge, translate('Oscillator type'));
  return badge;
}

function oscillatorRow(record: SynthParams, i: number): HTMLElement[] {
  const n = i + 1;
  const osc = (record.oscs[i] ?? { source: 'sine', ratio: 0, level: 0 }) as OscRecord;
  const row = el('div', 'osc-row');
  row.dataset.osc = String(n);
  const power = powerSwitch(n, osc, true, record);
  power.classList.add('osc-power');
  const name = el('span', 'osc-wt-name');
  // The source's name and the lit wave key follow the source: a new patch draws them again in place.
  const refreshText = drawing(() => {
    const text = oscSourceText(i, osc);
    name.textContent = text;
    setHelp(name, text);
    name.classList.toggle('is-wt', String(osc.source ?? '').startsWith('wt:'));
  });
  sourceTextRefreshers.push(() => name.isConnected && refreshText());

  const waves = el('div', 'osc-waves');
  const waveKeys = waveButtons.map(([word, glyph]) => {
    const button = el('button', 'osc-wv', glyph);
    button.type = 'button';
    button.dataset.wave = word;
    setHelp(button, word);
    button.addEventListener('click', () => {
      osc.source = word;
      osc.wtName = '';
      drawWaveKeys();
      refreshText();
      void sendTextParam(`osc${n}Source`, word);
    });
    return button;
  });
  const wt = el('button', 'osc-wv wt', 'WT');
  wt.type = 'button';
  const drawWaveKeys = drawing(() => {
    const source = osc.source;
    waveKeys.forEach((b) => b.classList.toggle('on', source === b.dataset.wave));
    wt.classList.toggle('on', String(source ?? '').startsWith('wt:'));
  });
  setHelp(wt, translate('Open the wavetable browser for oscillator {n}', { n }));
  wt.addEventListener('click', () =>
    openWavetableBrowser(n, (source, wtName) => {
      osc.source = source;
      osc.wtName = wtName;
      drawWaveKeys();
      refreshText();
    }),
  );
  waves.append(...waveKeys, wt);
  waves.hidden = i >= 6;

  const octave = el('div', 'osc-oct');
  const down = el('button', 'osc-oct-btn', '\u2212');
  const up = el('button', 'osc-oct-btn', '+');
  down.type = up.type = 'button';
  setHelp(down, translate('Octave down'));
  setHelp(up, translate('Octave up'));
  const octaveValue = el('span', 'osc-oct-val');
  const showOctave = drawing(() => {
    const o = num(osc.octave, 0);
    octaveValue.textContent = o > 0 ? `+${o}` : String(o);
  });
  const stepOctave = (by: number) => {
    osc.octave = clamp(num(osc.octave, 0) + by, -4, 4);
    showOctave();
    void sendParam(`osc${n}Octave`, osc.octave as number);
  };
  down.addEventListener('click', () => stepOctave(-1));
  up.addEventListener('click', () => stepOctave(1));
  octave.append(down, octaveValue, up);

  const mode = choiceList('osc-pitch-mode', pitchModes, pitchModeOf(osc.pitchMode), translate('Pitch mode: Semitone / Ratio / Frequency'));
  mode.addEventListener('change', () => {
    const to = pitchModeOf(mode.value);
    const converted = convertPitchValue(num(osc.ratio, 0), pitchModeOf(osc.pitchMode), to);
    osc.ratio = converted;
    osc.pitchMode = to;
    void sendParam(`osc${n}Ratio`, converted);
    void sendTextParam(`osc${n}PitchMode`, to);
  });

  const tune = Knob({
    size: 'xs', hideLabel: true, param: `osc${n}Tune`, value: num(osc.tune, 0), range: { min: -100, max: 100 },
    onChange: (v) => (osc.tune = v),
  });
  const ratio = Knob({
    size: 'xs', hideLabel: true, param: `osc${n}Ratio`, value: num(osc.ratio, 0), range: { min: -36, max: 36, step: 1 },
    onChange: (v) => (osc.ratio = v),
  });
  const detail = el('div', 'osc-detail');
  const role = roleKey(i);
  row.append(
    power, el('span', 'osc-num', String(n)), typeBadge(role, roleLabel(i)), name, waves, octave, mode, tune, ratio,
    expandButton(n, detail, () => OscillatorDetail(detail, n, osc, refreshText)),
  );
  drawing(() => markSourceLive({ row, detail }, osc.on !== false));
  sourceRows[i] = { row, detail, power };
  return [row, detail];
}

function noiseRow(record: SynthParams, k: number): HTMLElement[] {
  const n = 9 + k;
  const noise = record.noise[k];
  const fill: [string, unknown][] = [
    ['initialLevel', 128], ['envLevel', 0], ['envSource', 'self'], ['velocity', 0], ['polyat', 0], ['invert', false],
  ];
  for (const [key, value] of fill) if (noise[key] === undefined) noise[key] = value;
  if (typeof noise.env !== 'object' || noise.env === null) noise.env = defaultEnvelope();
  const row = el('div', 'osc-row noise-row');
  row.dataset.osc = String(n);
  const power = powerSwitch(n, noise, false, record);
  power.classList.add('osc-power');
  const colours = el('div', 'osc-waves noise-colours');
  const kind = noise.kind;
  const list = choiceList('osc-noise-colour', noiseKinds.map(([v, label]) => [v, translate(label)]),
    typeof kind === 'string' ? kind : (noise.kind = 'white'), translate('Noise colour'));
  const name = el('span', 'osc-wt-name');
  const drawName = drawing(() => (name.textContent = noiseKindLabel(String(noise.kind))));
  list.addEventListener('change', () => {
    noise.kind = list.value;
    drawName();
    void sendTextParam(`osc${n}Source`, noise.kind);
  });
  colours.append(list);
  const detail = el('div', 'osc-detail');
  row.append(
    power, el('span', 'osc-num', String(n)), typeBadge('noise', translate('Noise')), name, colours,
    ...Array.from({ length: 4 }, () => el('span', 'osc-blank')), expandButton(n, detail, () => OscillatorDetail(detail, n, noise, () => {})),
  );
  drawing(() => markSourceLive({ row, detail }, noise.on === true));
  sourceRows[8 + k] = { row, detail, power };
  return [row, detail];
}

export function OscillatorSection(record: SynthParams): HTMLElement {
  const group = SectionGroup(translate('OSC'), 'osc-group');
  sourceRows.length = 0;
  sourceTextRefreshers.length = 0;
  const head = el('div', 'osc-row osc-head');
  const captions = ['', '', '', '', '', translate('Oct'), '', translate('Tune'), translate('Ratio'), ''];
  head.append(...captions.map((text) => el('span', 'field-label', text)));
  group.body.append(head);
  if (!Array.isArray(record.oscs)) record.oscs = [];
  // Each row can be built again alone when a new patch changes what it shows.
  for (let i = 0; i < 8; i++) group.body.append(...buildPart(record, (r) => oscillatorRow(r, i)));
  if (!Array.isArray(record.noise)) record.noise = [];
  while (record.noise.length < 2) record.noise.push(defaultNoiseSource() as NoiseRecord);
  for (let k = 0; k < 2; k++) group.body.append(...buildPart(record, (r) => noiseRow(r, k)));
  return group.el;
}
