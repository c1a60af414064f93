// The Envelopes section: five envelopes on tabs, each with a picture whose stage handles can be dragged.
import { buildPart, drawing } from '../layout/sectionInputs';
import { ParamThrottle } from '../bridge/throttle';
import { sendParam, sendTextParam } from '../bridge/params';
import { translatable, translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import { defaultEnvelope } from '../store/defaults';
import type { EnvRecord, SynthParams } from '../store/synthParams';
import { clamp, el } from '../widgets/dom';
import { followPointer } from '../widgets/pointerDrag';
import { FoldButton, SectionGroup } from '../widgets/frames';
import { Knob } from '../widgets/knob';
import { SectionKey } from '../widgets/switches';
import { formatValue, type Range, type ValueKind } from '../widgets/values';
import { drawEnvelope, drawnSeconds } from './envelopeDrawing';
import { choiceList, field, num } from './sectionParts';

type Stage = 'attack' | 'hold' | 'decay' | 'sustain' | 'release';

const stages: { stage: Stage; label: string; range: Range; kind: ValueKind }[] = [
  { stage: 'attack', label: translatable('ATK'), range: { min: 0.001, max: 8 }, kind: 'time' },
  { stage: 'hold', label: translatable('HOLD'), range: { min: 0, max: 4 }, kind: 'time' },
  { stage: 'decay', label: translatable('DEC'), range: { min: 0.001, max: 8 }, kind: 'time' },
  { stage: 'sustain', label: translatable('SUS'), range: { min: 0, max: 1 }, kind: 'db' },
  { stage: 'release', label: translatable('REL'), range: { min: 0.001, max: 10 }, kind: 'time' },
];

const upper = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

export const envLoopChoices = (): [string, string][] => [
  ['off', translate('Off')], ['inf', translate('Infinite')],
  ...Array.from({ length: 49 }, (_, k): [string, string] => [String(k + 2), String(k + 2)]),
];

// The new value of a dragged stage; null when the drag leaves it alone (a closed hold pulled left).
export function draggedStageValue(stage: Stage, atPress: number, dt: number, dv: number): number | null {
  switch (stage) {
    case 'hold':
      return atPress > 0 || dt > 0.01 ? Math.max(0, atPress + dt) : null;
    case 'sustain':
      return clamp(atPress - dv, 0, 1);
    default:
      return Math.max(0.001, atPress + dt);
  }
}

function envelopeBody(env: EnvRecord, n: number): HTMLElement {
  const body = el('div', 'env-body');
  const name = (field: string) => `env${n}${field}`;
  const register = new Map<string, (value: number) => void>();
  const curve = el('div', 'env-curve');
  setHelp(curve, translate('Drag a stage to change it'));
  const readout = el('div', 'env-readout');
  const readouts = new Map<Stage, HTMLElement>();
  for (const s of stages) {
    const text = el('span', 'env-readout-item');
    readouts.set(s.stage, text);
    readout.append(text);
  }
  // The picture and the readouts show what the knobs show: a new patch draws them again in place.
  const drawPicture = drawing(() => curve.replaceChildren(drawEnvelope(env, 620, 260)));
  const readoutDrawings = new Map(stages.map((s) => [s.stage, drawing(() => {
    readouts.get(s.stage)!.textContent = formatValue(num(env[s.stage], 0), s.range, s.kind);
  })]));
  const showReadout = (stage: Stage) => readoutDrawings.get(stage)!();

  const stageKnobs = el('div', 'knob-row env-knobs');
  for (const s of stages) {
    stageKnobs.append(Knob({
      size: 'xs', label: translate(s.label), param: name(upper(s.stage)), value: num(env[s.stage], 0), range: s.range, kind: s.kind,
      register,
      onChange(value) {
        env[s.stage] = value;
        showReadout(s.stage);
        drawPicture();
      },
    }));
  }
  const curveKnobs = el('div', 'knob-row env-curves');
  const curveHint = translate('The shape of this segment: logarithmic to the right, exponential to the left.');
  for (const [key, label] of [
    ['attackCurve', translatable('Attack Curve')], ['decayCurve', translatable('Decay Curve')], ['releaseCurve', translatable('Release Curve')],
  ] as const) {
    curveKnobs.append(Knob({
      size: 'xs', label: translate(label), param: name(upper(key)), value: num(env[key], 0), range: { min: -64, max: 64 }, hint: curveHint,
      onChange(value) {
        env[key] = value;
        drawPicture();
      },
    }));
  }

  const loops = el('div', 'env-loops');
  const envLoop = choiceList('', envLoopChoices(), typeof env.envLoop === 'string' ? env.envLoop : 'off');
  envLoop.addEventListener('change', () => {
    env.envLoop = envLoop.value;
    void sendTextParam(name('EnvLoop'), envLoop.value);
  });
  const stageLoop = choiceList('', [
    ['delayAttack', translate('Delay > Attack')], ['delayHold', translate('Delay > Hold')], ['delayDecay', translate('Delay > Decay')],
  ], typeof env.stageLoop === 'string' ? env.stageLoop : 'delayAttack');
  stageLoop.addEventListener('change', () => {
    env.stageLoop = stageLoop.value;
    void sendTextParam(name('StageLoop'), stageLoop.value);
  });
  loops.append(
    Knob({
      size: 'xs', label: translate('Quantize'), param: name('Quantize'), value: num(env.quantize, 0), range: { min: 0, max: 32, step: 1 },
      hint: translate('Snaps the envelope to a number of steps.'), onChange: (v) => (env.quantize = Math.round(v)),
    }),
    field(translate('Env Loop'), envLoop),
    field(translate('Stage Loop'), stageLoop),
  );

  const switches = el('div', 'env-switches');
  for (const [key, label, title] of [
    ['legato', translatable('Legato'), translatable('Won\'t reset unless every note has been released')],
    ['reset', translatable('Reset'), translatable('Restarts from the beginning when a note is retriggered')],
    ['freerun', translatable('Freerun'), translatable('Runs Delay \u2192 Sustain even if the note is released early')],
    ['invert', translatable('Invert'), translatable('Runs the envelope upside down wherever it modulates (filters, matrix routes); the volume envelope itself is never inverted')],
  ] as const) {
    const key_ = SectionKey({
      on: env[key] === true, label: translate(label), title: translate(title),
      onChange(on) {
        env[key] = on;
        if (key === 'invert') drawPicture();
        void sendParam(name(upper(key)), on ? 1 : 0);
      },
    });
    const wrap = el('div', 'env-switch');
    wrap.append(el('span', 'field-label', translate(label)), key_);
    switches.append(wrap);
  }

  const levels = el('div', 'knob-row env-levels');
  levels.append(
    Knob({
      size: 'xs', label: translate('Level'), param: name('Level'), value: num(env.level, 128), range: { min: 0, max: 128 },
      hint: translate('A master depth for every route that uses this envelope.'), onChange: (v) => (env.level = v),
    }),
    Knob({
      size: 'xs', label: translate('Velocity Curve'), param: name('VelCurve'), value: num(env.velCurve, 0), range: { min: -64, max: 64 },
      hint: translate('Shapes how velocity maps to the envelope.'), onChange: (v) => (env.velCurve = v),
    }),
    Knob({
      size: 'xs', label: translate('Velocity > ENV'), param: name('VelEnv'), value: num(env.velEnv, 0), range: { min: -64, max: 64 },
      hint: translate('How much and in which polarity velocity scales this envelope. 0 = none.'), onChange: (v) => (env.velEnv = v),
    }),
  );

  // Dragging a stage handle: one throttle, so a drag sends at most one value per 40 ms and the last at release.
  const throttle = new ParamThrottle(40);
  curve.addEventListener('pointerdown', (event) => {
    const role = (event.target as Element).getAttribute?.('data-role') as Stage | 'start' | null;
    if (event.button !== 0 || !role || role === 'start') return;
    event.preventDefault();
    const rect = curve.getBoundingClientRect();
    const secondsPerPixel = drawnSeconds(env) / Math.max(1, rect.width * (1 - 20 / 620));
    const verticalUnit = Math.max(1, rect.height * (1 - 20 / 260));
    const atPress = num(env[role], 0);
    const x0 = event.clientX;
    const y0 = event.clientY;
    curve.classList.add('dragging');
    followPointer(curve, event, (move) => {
      const value = draggedStageValue(role, atPress, (move.clientX - x0) * secondsPerPixel, (move.clientY - y0) / verticalUnit);
      if (value === null) return;
      env[role] = value;
      const param = name(upper(role));
      register.get(param)?.(value);
      throttle.push(param, value);
      showReadout(role);
      drawPicture();
    }, () => {
      curve.classList.remove('dragging');
      throttle.flushNow();
    });
  });

  body.append(curve, readout, stageKnobs, curveKnobs, loops, switches, levels);
  return body;
}

// Tabs of numbered records (envelopes, LFOs): the first is shown; a click rebuilds the body for another.
export function numberedTabs(prefix: string, build: (index: number) => HTMLElement, bodyHolder: HTMLElement): HTMLElement {
  const tabs = el('div', 'env-tabs');
  for (let i = 0; i < 5; i++) {
    const tab = el('button', 'env-tab', `${prefix} ${i + 1}`);
    tab.type = 'button';
    tab.dataset.index = String(i);
    tab.classList.toggle('active', i === 0);
    tab.addEventListener('click', () => {
      tabs.querySelectorAll('.env-tab').forEach((t) => t.classList.toggle('active', t === tab));
      bodyHolder.replaceChildren(build(i));
    });
    tabs.append(tab);
  }
  bodyHolder.replaceChildren(build(0));
  return tabs;
}

export function EnvelopesSection(record: SynthParams): HTMLElement {
  const group = SectionGroup(translate('Envelopes'), 'env-group');
  if (!Array.isArray(record.envs)) record.envs = [];
  const holder = el('div', 'env-holder');
  // The envelope shown can be built again alone when a new patch changes it.
  const envelope = (i: number) => buildPart(record, (r) => {
    if (!r.envs[i]) r.envs[i] = defaultEnvelope();
    return [envelopeBody(r.envs[i], i + 1)];
  })[0];
  group.body.append(numberedTabs('ENV', envelope, holder), holder);
  FoldButton(group, 'env');
  return group.el;
}
