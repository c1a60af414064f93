// How much a patch does: the lists shown in the browser's details and a rating of one to five stars.
import { isSingular, translatable, translate } from '../i18n/translate';
import { filterKinds } from '../sections/filterKinds';
import { oscSourceText, roleLabel } from '../sections/oscTexts';

type Rec = Record<string, unknown>;

export interface Complexity {
  oscillators: string[];
  filters: string[];
  fm: string[];
  effects: string[];
  motion: string[];
  score: number;
  stars: number;
}

const rec = (v: unknown): Rec => (typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Rec) : {});
const list = (v: unknown): Rec[] => (Array.isArray(v) ? v.map(rec) : []);
const upperFirst = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
const sounding = (o: Rec) => o.on !== false && Number(o.level) > 0;
const set = (v: unknown) => typeof v === 'string' && v !== '';

const effectSwitches: [string, string][] = [
  ['chorusOn', translatable('Chorus')], ['flangerOn', translatable('Flanger')], ['phaserOn', translatable('Phaser')],
  ['distOn', translatable('Distortion')], ['lofiOn', translatable('Lo-Fi')], ['delayOn', translatable('Delay')],
  ['reverbOn', translatable('Reverb')], ['rotaryOn', translatable('Rotary')], ['tremoloOn', translatable('Tremolo')],
  ['vibratoOn', translatable('Vibrato')], ['wahOn', translatable('Wah')],
];

export function starsFor(score: number): number {
  return score < 4 ? 1 : score < 7 ? 2 : score < 10 ? 3 : score < 14 ? 4 : 5;
}

export function patchComplexity(params: Rec): Complexity {
  const oscillators: string[] = [];
  list(params.oscs).forEach((o, i) => {
    if (sounding(o)) oscillators.push(`OSC ${i + 1} · ${roleLabel(i)} · ${oscSourceText(i, o)}`);
  });
  list(params.noise).forEach((n, i) => {
    if (!sounding(n)) return;
    const kind = typeof n.kind === 'string' && n.kind ? ` · ${upperFirst(n.kind)}` : '';
    oscillators.push(`OSC ${i + 9} · ${translate('Noise')}${kind}`);
  });
  const filters: string[] = [];
  const dfilter = rec(params.dfilter);
  if (dfilter.on) {
    const kind = String(dfilter.kind ?? '');
    filters.push(`${translate('Digital')} · ${filterKinds.find((k) => k.key === kind)?.label ?? kind}`);
  }
  const afilter = rec(params.afilter);
  if (afilter.on) filters.push(`${translate('Analog')} · ${String(afilter.model || 'mini').toUpperCase()}`);
  const fm: string[] = [];
  const fmOn = params.fmOn !== false && Number(params.modIndex) > 0;
  const ringOn = params.ringOn !== false && Number(params.ringAmount) > 0;
  if (fmOn) fm.push(translate('FM · algorithm {n}', { n: Math.round(Number(params.algorithm) || 0) + 1 }));
  if (ringOn) fm.push(translate('Ring modulator'));
  const dx7 = list(params.oscs)[7];
  if (dx7 && sounding(dx7)) fm.push(translate('DX7 6-operator FM (OSC 8)'));
  const effects: string[] = [];
  const fx = rec(params.fx);
  for (const [key, label] of effectSwitches) {
    if (!fx[key]) continue;
    effects.push(key === 'reverbOn' ? `${translate(label)} · ${upperFirst(String(fx.reverbType ?? 'hall'))}` : translate(label));
  }
  if (rec(params.particle).on) effects.push(translate('Particle (granular)'));
  if (params.analogOn !== false && Number(params.analog) > 0) effects.push(translate('Analog drive'));
  const motion: string[] = [];
  const arp = rec(params.arp);
  const seq = rec(params.seq);
  if (arp.enabled) motion.push(translate('Arpeggiator · {mode}', { mode: String(arp.mode ?? '') }));
  if (seq.enabled) motion.push(set(seq.name) ? translate('Sequencer · {name}', { name: String(seq.name) }) : translate('Sequencer'));
  const lfos = list(params.lfos).filter((l) => set(l.dest) && l.dest !== 'off' && Number(l.amount) !== 0).length;
  const routes = list(params.mods).filter((r) => Number(r.amount) !== 0 && set(r.source) && r.source !== 'none' && set(r.dest) && r.dest !== 'none').length;
  if (lfos > 0) motion.push(translate(isSingular(lfos) ? '{n} LFO moving the sound' : '{n} LFOs moving the sound', { n: lfos }));
  if (routes > 0) motion.push(translate(isSingular(routes) ? '{n} modulation route' : '{n} modulation routes', { n: routes }));
  const score = oscillators.length + 0.75 * filters.length + 0.6 * effects.length + (fmOn ? 2 : 0) + (ringOn ? 1 : 0) +
    (arp.enabled ? 1.5 : 0) + (seq.enabled ? 2 : 0) + 0.5 * Math.min(lfos, 5) + 0.3 * Math.min(routes, 12);
  return { oscillators, filters, fm, effects, motion, score, stars: starsFor(score) };
}
