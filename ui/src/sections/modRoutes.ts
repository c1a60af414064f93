// The modulation matrix's fixed lists: 45 sources, 83 destinations, and each destination's amount range.
export const modSources: [string, string][] = [
  ...Array.from({ length: 5 }, (_, k): [string, string] => [`env${k + 1}`, `ENV ${k + 1}`]),
  ...Array.from({ length: 10 }, (_, k): [string, string] => [`oscenv${k + 1}`, `OSC ${k + 1} Env`]),
  ...Array.from({ length: 5 }, (_, k): [string, string] => [`lfo${k + 1}`, `LFO ${k + 1}`]),
  ...Array.from({ length: 5 }, (_, k): [string, string] => [`lfo${k + 1}+`, `LFO ${k + 1}+`]),
  ['velocity', 'Velocity'], ['keytrack', 'Keytrack'], ['notenum', 'Note Num'], ['polyat', 'PolyAT'], ['monoat', 'MonoAT'],
  ['modwheel', 'Mod Wheel'], ['pitchbend', 'Pitch Bend'], ['mpex', 'MPE X'], ['mpey', 'MPE Y'], ['mpey+', 'MPE Y+'],
  ['expr', 'Exp Pedal'], ['sus', 'Sus Pedal'], ['voicemod', 'Voice Mod'], ['voicemod+', 'Voice Mod+'], ['seqmod', 'Seq Mod'],
  ['cc1', 'MIDI CC 1'], ['cc11', 'MIDI CC 11'], ['cc74', 'MIDI CC 74'], ['cc71', 'MIDI CC 71'], ['constant', 'Constant'],
];

function oscillatorDestinations(): [string, string][] {
  const list: [string, string][] = [];
  for (let n = 1; n <= 8; n++) {
    list.push(
      [`osc${n}InitialLevel`, `OSC ${n} Initial`], [`osc${n}EnvLevel`, `OSC ${n} Env Level`], [`osc${n}Ratio`, `OSC ${n} Ratio`],
      [`osc${n}Feedback`, `OSC ${n} Feedback`], [`osc${n}Width`, `OSC ${n} Pulse Width`],
    );
    if (n >= 4 && n <= 6) list.push([`osc${n}Detune`, `OSC ${n} Super Detune`]);
  }
  for (const n of [9, 10]) {
    list.push(
      [`osc${n}InitialLevel`, `OSC ${n} Initial`], [`osc${n}EnvLevel`, `OSC ${n} Env Level`],
      [`osc${n}Level`, `OSC ${n} Level`], [`osc${n}Pan`, `OSC ${n} Pan`],
    );
  }
  return list;
}

export const modDestinations: [string, string][] = [
  ['pitch', 'Pitch'], ['allOscInitial', 'All-Osc Initial'], ['allOscRatio', 'All-Osc Ratio'], ['allOscLevel', 'All-Osc Level'],
  ...oscillatorDestinations(),
  ['ring', 'Ring Depth'],
  ['cutoff', 'D.Filt Cutoff'], ['resonance', 'D.Filt Reso'], ['dMorph', 'D.Filt Morph'], ['dDrive', 'D.Filt Drive'],
  ['dEnvAmt', 'D.Filt ENV 1 Amt'], ['dLfoAmt', 'D.Filt LFO 1 Amt'], ['dLevel', 'D.Filt Level'],
  ['aCutoff', 'A.Filt Cutoff'], ['aReso', 'A.Filt Reso'], ['aPreDrive', 'A.Filt Pre-drive'], ['aEnvAmt', 'A.Filt ENV 2 Amt'],
  ['aLfoAmt', 'A.Filt LFO 2 Amt'],
  ['vcaLevel', 'VCA Level'], ['vcaLfo3', 'VCA LFO 3 Amt'],
  ...Array.from({ length: 5 }, (_, k): [string, string] => [`lfo${k + 1}Rate`, `LFO ${k + 1} Rate`]),
  ...Array.from({ length: 5 }, (_, k): [string, string] => [`lfo${k + 1}Level`, `LFO ${k + 1} Level`]),
  ['level', 'Level'], ['pan', 'Pan'], ['scan', 'Wave Scan'],
];

const fixedRanges: Record<string, number> = {
  pitch: 48, allOscInitial: 64, allOscRatio: 24, allOscLevel: 1, scan: 255,
  level: 1, pan: 1, ring: 1, osc9Level: 1, osc10Level: 1, osc9Pan: 1, osc10Pan: 1, noise1Level: 1, noise2Level: 1,
};
for (const key of ['cutoff', 'resonance', 'dMorph', 'dDrive', 'dEnvAmt', 'dLfoAmt', 'dLevel', 'aCutoff', 'aReso', 'aPreDrive',
  'aEnvAmt', 'aLfoAmt', 'vcaLevel', 'vcaLfo3']) fixedRanges[key] = 64;
for (let k = 1; k <= 5; k++) {
  fixedRanges[`lfo${k}Rate`] = 20;
  fixedRanges[`lfo${k}Level`] = 1;
}

// R of the symmetric range −R..R that a destination's amount is held to.
export function modAmountRange(dest: string): number {
  if (Object.prototype.hasOwnProperty.call(fixedRanges, dest)) return fixedRanges[dest];
  if (/^osc\d+(InitialLevel|EnvLevel)$/.test(dest)) return 64;
  const single = /^osc\d(Ratio|Feedback|Width|Detune)$/.exec(dest);
  if (single) return { Ratio: 24, Feedback: 1, Width: 0.5, Detune: 1 }[single[1]]!;
  return 64;
}

export function clampModAmount(dest: string, amount: number): number {
  const r = modAmountRange(dest);
  return Math.min(r, Math.max(-r, amount));
}
