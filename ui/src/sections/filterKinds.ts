// The digital filter's kinds and the rules derived from a kind key and a cutoff.
import { translatable } from '../i18n/translate';

export interface FilterKind {
  group: string;
  key: string;
  label: string;
  description: string;
}

export const filterKinds: readonly FilterKind[] = [
  ['SEM', 'semLpBpHp', 'LP-BP-HP', translatable('SEM state-variable: Morph sweeps low-pass \u2192 band-pass \u2192 high-pass')],
  ['SEM', 'semLpNoHp', 'LP-NO-HP', translatable('SEM state-variable: Morph sweeps low-pass \u2192 notch \u2192 high-pass')],
  ['High Pass', 'hpMs20', 'HP MS20', translatable('MS-20 high-pass, 12 dB/oct: resonance saturates into a scream')],
  ['High Pass', 'hp3Ler', 'HP 3-Ler', translatable('High-pass, 12 dB/oct, with a saturated resonant edge')],
  ['High Pass', 'hpStn12', 'HP Stn12', translatable('High-pass, 12 dB/oct \u2014 clean solid-state, thins the low end')],
  ['Band Pass', 'bp3Ler', 'BP 3-Ler', translatable('Band-pass, 12 dB/oct, driven \u2014 wide and vocal')],
  ['Band Pass', 'bpStn12', 'BP Stn12', translatable('Band-pass, 12 dB/oct \u2014 narrow, telephone-like')],
  ['Low Pass', 'lpLdr12', 'LP Ldr12', translatable('Ladder, 12 dB/oct: warm and round, bass thins as resonance rises')],
  ['Low Pass', 'lpLdr24', 'LP Ldr24', translatable('Ladder, 24 dB/oct: the classic fat filter, self-oscillating')],
  ['Low Pass', 'lpFat12', 'LP Fat12', translatable('Ladder, 12 dB/oct with the bass compensated \u2014 stays full')],
  ['Low Pass', 'lpFat24', 'LP Fat24', translatable('Ladder, 24 dB/oct with the bass compensated \u2014 thick and heavy')],
  ['Low Pass', 'lpGate', 'LP Gate', translatable('Ladder that gates its own output down as it works: a rhythmic duck')],
  ['Low Pass', 'lpMs20', 'LP MS20', translatable('MS-20 low-pass, 2-pole: hot, gritty, saturating resonance')],
  ['Low Pass', 'lp3Ler', 'LP 3-Ler', translatable('Compensated ladder with a saturated output: bright and pushed')],
  ['Low Pass', 'lpStn12', 'LP Stn12', translatable('Low-pass, 12 dB/oct \u2014 clean solid-state')],
  ['Low Pass', 'lp1Pole', 'LP 1Pole', translatable('One pole, 6 dB/oct \u2014 the gentlest slope, no resonance peak')],
  ['Low Pass', 'lp8Pole', 'LP 8Pole', translatable('Eight poles, 48 dB/oct \u2014 a wall between pass and stop band')],
  ['Vowel', 'vowel', 'Vowel', translatable('Formants: Cutoff picks A\u2192E\u2192I\u2192O\u2192U, Morph sweeps the formant order')],
].map(([group, key, label, description]) => ({ group, key, label, description }));

export interface AnalogModel {
  key: string;
  label: string;
  tooltip: string;
  description: string;
}

export const analogModels: readonly AnalogModel[] = [
  ['mini', 'MINI', translatable('Minimoog: 24 dB/oct transistor ladder, fat and self-oscillating'), translatable('Minimoog: 24 dB/oct transistor ladder, fat and self-oscillating')],
  ['sem', 'SEM', translatable('Oberheim SEM: 12 dB/oct state-variable, reedy and open'), translatable('Oberheim SEM: 12 dB/oct state-variable, keeps its low end')],
  ['acid', '303', translatable('Roland TB-303: squelchy acid resonance with envelope snap'), translatable('Roland TB-303: 4-pole ladder behind a one-pole high-pass \u2014 squelchy')],
  ['arp', 'ARP', translatable('ARP 2600: 24 dB/oct OTA ladder, bright and clean'), translatable('ARP 2600: 24 dB/oct OTA ladder, brighter and cleaner than the Moog')],
].map(([key, label, tooltip, description]) => ({ key, label, tooltip, description }));

export type KindFamily = 'high-pass' | 'band-pass' | 'low-pass' | 'other';

export function filterKindFamily(kind: string): KindFamily {
  if (kind.startsWith('hp')) return 'high-pass';
  if (kind.startsWith('bp')) return 'band-pass';
  if (kind.startsWith('lp')) return 'low-pass';
  return 'other';
}

export function isMorphKind(kind: string): boolean {
  return kind === 'semLpBpHp' || kind === 'semLpNoHp' || kind === 'vowel';
}

// A change between low-pass and high-pass mirrors the cutoff so the same part of the spectrum stays open.
export function mirroredCutoff(oldKind: string, newKind: string, cutoff: number): number | null {
  const from = filterKindFamily(oldKind);
  const to = filterKindFamily(newKind);
  const flips = (from === 'low-pass' && to === 'high-pass') || (from === 'high-pass' && to === 'low-pass');
  return flips ? 128 - Math.round(cutoff) : null;
}

export function cutoffToHz(cutoff: number): number {
  return 20 * Math.pow(1000, Math.min(1, Math.max(0, cutoff / 128)));
}

export function formatFrequency(hz: number): string {
  if (hz >= 10000) return `${(hz / 1000).toFixed(1)} kHz`;
  if (hz >= 1000) return `${(hz / 1000).toFixed(2)} kHz`;
  return `${Math.round(hz)} Hz`;
}

export function silentCutoffSide(kind: string, cutoff: number): 'high' | 'low' | null {
  const family = filterKindFamily(kind);
  if (family === 'high-pass' && cutoff > 96) return 'high';
  if (family === 'low-pass' && cutoff < 12) return 'low';
  return null;
}

export function openCutoffFor(kind: string): number {
  const family = filterKindFamily(kind);
  return family === 'high-pass' ? 16 : family === 'low-pass' ? 112 : 64;
}
