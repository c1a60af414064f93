// The fold-out panel of one sound source: levels, envelope source, modulation depths, its own envelope and
// the controls of its role.
import { ParamThrottle } from '../bridge/throttle';
import { sendParam, sendTextParam } from '../bridge/params';
import { translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import { defaultEnvelope } from '../store/defaults';
import type { EnvRecord } from '../store/synthParams';
import { clamp, el } from '../widgets/dom';
import { followPointer } from '../widgets/pointerDrag';
import { Knob, type KnobOptions } from '../widgets/knob';
import { formatValue } from '../widgets/values';
import { AlgorithmPicker } from './algorithmPicker';
import { drawEnvelope, drawnSeconds } from './envelopeDrawing';
import { envSourceChoices, karplusMaterials } from './oscTexts';
import { choiceList, field, num } from './sectionParts';

type Source = Record<string, unknown>;

const times = { attack: { min: 0.001, max: 8 }, decay: { min: 0.001, max: 8 }, release: { min: 0.001, max: 10 } };

export function envelopeReadout(env: EnvRecord): string {
  return [
    formatValue(env.attack, times.attack, 'time'),
    formatValue(env.decay, times.decay, 'time'),
    formatValue(env.sustain, { min: 0, max: 1 }, 'db'),
    formatValue(env.release, times.release, 'time'),
  ].join(' \u00b7 ');
}

// The source's own envelope, shaped by dragging its stage handles; the drag sends through a 40 ms throttle.
export function OscEnvelopeDrag(env: EnvRecord, nameFor: (field: string) => string): HTMLElement {
  const box = el('div', 'osc-env');
  const curve = el('div', 'osc-env-curve');
  setHelp(curve, translate('Drag a stage to shape this oscillator\'s envelope'));
  const readout = el('div', 'osc-env-readout');
  box.append(el('div', 'field-label', translate('Oscillator envelope')), curve, readout);
  const draw = () => {
    curve.replaceChildren(drawEnvelope(env, 260, 74));
    readout.textContent = envelopeReadout(env);
  };
  const throttle = new ParamThrottle(40);
  curve.addEventListener('pointerdown', (event) => {
    const role = (event.target as Element).getAttribute?.('data-role');
    if (event.button !== 0 || !role || !['attack', 'decay', 'sustain', 'release'].includes(role)) return;
    event.preventDefault();
    const stage = role as 'attack' | 'decay' | 'sustain' | 'release';
    const rect = curve.querySelector('svg')!.getBoundingClientRect();
    const secondsPerPixel = drawnSeconds(env) / Math.max(1, rect.width);
    const atPress = env[stage];
    const x0 = event.clientX;
    const y0 = event.clientY;
    curve.classList.add('dragging');
    followPointer(curve, event, (move) => {
      env[stage] =
        stage === 'sustain'
          ? clamp(atPress - (move.clientY - y0) / Math.max(1, rect.height), 0, 1)
          : Math.max(0.001, atPress + (move.clientX - x0) * secondsPerPixel);
      throttle.push(nameFor(stage.charAt(0).toUpperCase() + stage.slice(1)), env[stage]);
      draw();
    }, () => {
      curve.classList.remove('dragging');
      throttle.flushNow();
    });
  });
  draw();
  return box;
}

function knob(options: KnobOptions): HTMLElement {
  return Knob({ size: 'xs', ...options });
}

// Fills the detail panel (class osc-detail) of source n, 1..10; sources 9 and 10 are the noise records.
export function OscillatorDetail(detail: HTMLElement, n: number, source: Source, onRowText: () => void): HTMLElement {
  const name = (field: string) => `osc${n}${field}`;
  const writes = (key: string) => (value: number) => (source[key] = value);
  const levels = el('div', 'controls osc-levels');
  levels.append(
    knob({
      label: translate('Initial Level'), param: name('InitialLevel'), value: num(source.initialLevel, 128), range: { min: 0, max: 128 },
      hint: translate('The level the oscillator starts at. Its envelope moves the level up or down from here.'), onChange: writes('initialLevel'),
    }),
    knob({
      label: translate('ENV Level'), param: name('EnvLevel'), value: num(source.envLevel, 0), range: { min: -128, max: 128 },
      hint: translate('How far the chosen envelope moves this oscillator\'s level, measured from Initial Level.'), onChange: writes('envLevel'),
    }),
  );

  if (typeof source.env !== 'object' || source.env === null) source.env = defaultEnvelope();
  const envelope = OscEnvelopeDrag(source.env as EnvRecord, (field) => name(`Env${field}`));
  const envSource = typeof source.envSource === 'string' ? source.envSource : 'self';
  const sourceList = choiceList('', envSourceChoices, envSource);
  envelope.hidden = envSource !== 'self';
  sourceList.addEventListener('change', () => {
    source.envSource = sourceList.value;
    envelope.hidden = sourceList.value !== 'self';
    void sendTextParam(name('EnvSource'), sourceList.value);
  });
  const invert = el('button', 'btn small seg-btn', translate('Invert'));
  invert.type = 'button';
  invert.classList.toggle('on', source.invert === true);
  setHelp(invert, translate('Invert the waveform \u2014 it cancels against a straight copy of itself'));
  invert.addEventListener('click', () => {
    source.invert = source.invert !== true;
    invert.classList.toggle('on', source.invert === true);
    void sendParam(name('Invert'), source.invert ? 1 : 0);
  });
  const envField = field(translate('ENV Source'), sourceList, 'osc-env-source');
  envField.append(invert);

  const modulation = el('div', 'controls osc-mods');
  modulation.append(
    knob({
      label: translate('Velocity'), param: name('Velocity'), value: num(source.velocity, 0), range: { min: -64, max: 64 },
      hint: translate('How much key velocity scales this oscillator\'s Initial Level. 0 = no response.'), onChange: writes('velocity'),
    }),
    knob({
      label: translate('PolyAT'), param: name('Polyat'), value: num(source.polyat, 0), range: { min: -64, max: 64 },
      hint: translate('How much aftertouch pressure (pressing deeper on a key) scales this oscillator\'s level.'), onChange: writes('polyat'),
    }),
  );
  if (n <= 3) {
    modulation.append(
      knob({
        label: translate('Feedback'), param: name('Feedback'), value: num(source.feedback, 0), range: { min: 0, max: 100 },
        hint: translate('Feeds the oscillator\'s own output back into its phase, adding harmonics.'), onChange: writes('feedback'),
      }),
      knob({
        label: translate('Phase'), param: name('Phase'), value: num(source.phase, 0), range: { min: 0, max: 360 },
        hint: translate('The phase the waveform starts at on each note, 0\u2013360\u00b0.'), onChange: writes('phase'),
      }),
    );
  }
  if (n <= 8) {
    modulation.append(knob({
      label: translate('Keytrack'), param: name('Keytrack'), value: num(source.keytrack, 100), range: { min: -200, max: 200 },
      hint: translate('Pitch tracking across the keyboard: 100 % follows the keys, 0 % is a fixed pitch.'), onChange: writes('keytrack'),
    }));
  }
  detail.append(levels, envField, modulation, envelope);

  if (n >= 4 && n <= 6) {
    const stack = el('div', 'controls osc-super');
    stack.append(
      knob({
        label: translate('Detune'), param: name('SuperDetune'), value: num(source.superDetune, 0.5), range: { min: 0, max: 1 },
        hint: translate('Spreads the seven copies. 0 = all in unison; the curve stays gentle until about half, then opens up.'), onChange: writes('superDetune'),
      }),
      knob({
        label: translate('Mix'), param: name('SuperMix'), value: num(source.superMix, 0.6), range: { min: 0, max: 1 },
        hint: translate('How much of the six detuned copies you hear: 0 = the plain wave alone, 1 = the full stack.'), onChange: writes('superMix'),
      }),
    );
    detail.append(stack);
  }
  if (n === 7) {
    const material = choiceList('', karplusMaterials, typeof source.ksExcite === 'string' ? source.ksExcite : 'guitar');
    material.addEventListener('change', () => {
      source.ksExcite = material.value;
      onRowText();
      void sendTextParam(name('KsExcite'), material.value);
    });
    const string = el('div', 'controls osc-karplus');
    const unit = { min: 0, max: 1 };
    string.append(
      field(translate('Material'), material, 'osc-material'),
      knob({ label: translate('Damping'), param: name('KsDamping'), value: num(source.ksDamping, 0.3), range: unit, hint: translate('How fast the high harmonics die away.'), onChange: writes('ksDamping') }),
      knob({ label: translate('Bright'), param: name('KsBrightness'), value: num(source.ksBrightness, 0.5), range: unit, hint: translate('How bright the initial pluck is.'), onChange: writes('ksBrightness') }),
      knob({
        label: translate('Disperse'), param: name('KsDispersion'), value: num(source.ksDispersion, 0.3), range: unit,
        hint: translate('Stretches the harmonics out of tune with each other \u2014 what makes piano and glass sound inharmonic.'), onChange: writes('ksDispersion'),
      }),
      knob({ label: translate('Decay'), param: name('KsDecay'), value: num(source.ksDecay, 0.5), range: unit, hint: translate('How long the string rings.'), onChange: writes('ksDecay') }),
    );
    detail.append(string);
  }
  if (n === 8) {
    const unit = { min: 0, max: 1 };
    const dx = el('div', 'controls dx-row');
    dx.append(
      knob({ label: translate('Feedback'), param: name('Dx7Feedback'), value: num(source.dx7Feedback, 0.3), range: unit, onChange: writes('dx7Feedback') }),
      knob({ label: translate('Decay'), param: name('Dx7Decay'), value: num(source.dx7Decay, 0.5), range: unit, onChange: writes('dx7Decay') }),
      AlgorithmPicker(source, onRowText),
    );
    if (!Array.isArray(source.dx7Ratios)) source.dx7Ratios = [1, 1, 1, 1, 1, 1];
    const ratios = source.dx7Ratios as number[];
    const ratioRow = el('div', 'controls dx-ratios');
    for (let k = 1; k <= 6; k++) {
      ratioRow.append(knob({
        label: translate('R{op}', { op: k }), param: name(`Dx7Ratio${k}`), value: num(ratios[k - 1], 1), range: { min: 0.5, max: 15, step: 0.5 },
        onChange: (value) => (ratios[k - 1] = value),
      }));
    }
    detail.append(dx, ratioRow);
  }
  return detail;
}
