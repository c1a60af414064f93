// The step sequence as the sequencer edits it, completed to eight tracks of 64 steps, and its whole-track tools.
import { invokeCommand } from '../bridge/commands';
import { noteChange } from '../store/history';
import { uiDefaultParams } from '../store/defaults';
import { getWorkingPatch, setWorkingPatch } from '../store/patchStore';
import { copyRecord, type SynthParams } from '../store/synthParams';

export interface SeqStep {
  [field: string]: unknown;
  on: boolean;
  note: number;
  velocity: number;
  gate: number;
  chance: number;
  ratchet: number;
  nudge: number;
  modValue: number;
}

export interface SeqTrack {
  [field: string]: unknown;
  on: boolean;
  length: number;
  steps: SeqStep[];
}

export interface SeqRecord {
  [field: string]: unknown;
  enabled?: boolean;
  latch?: boolean;
  division?: number;
  swing?: number;
  direction?: string;
  name?: string;
  origin?: string;
  tracks: SeqTrack[];
}

export const trackCount = 8;
export const stepCount = 64;
export const noPosition = 255;

export const defaultStep = (): SeqStep => ({ on: false, note: 0, velocity: 0.8, gate: 60, chance: 100, ratchet: 1, nudge: 0, modValue: 0 });

// Fills the record in place, so that every track and step the section shows exists.
export function completeSequence(record: SynthParams): SeqRecord {
  if (typeof record.seq !== 'object' || record.seq === null) record.seq = { enabled: false, tracks: [] };
  const seq = record.seq as SeqRecord;
  if (!Array.isArray(seq.tracks)) seq.tracks = [];
  while (seq.tracks.length < trackCount) seq.tracks.push({ on: false, length: 16, steps: [] });
  for (const track of seq.tracks) {
    if (!Array.isArray(track.steps)) track.steps = [];
    while (track.steps.length < stepCount) track.steps.push(defaultStep());
    for (const step of track.steps) {
      if (typeof step.nudge !== 'number') step.nudge = 0;
      if (typeof step.modValue !== 'number') step.modValue = 0;
    }
  }
  return seq;
}

export function clearTrack(track: SeqTrack): void {
  track.steps = Array.from({ length: stepCount }, defaultStep);
}

const pentatonic = [0, 3, 5, 7, 10, 12];

export function randomiseTrack(track: SeqTrack, random: () => number = Math.random): void {
  for (let i = 0; i < track.length; i++) {
    const step = track.steps[i];
    step.on = random() < (i % 4 === 0 ? 0.85 : 0.45);
    step.note = pentatonic[Math.min(pentatonic.length - 1, Math.floor(random() * pentatonic.length))];
    step.velocity = 0.55 + 0.45 * random();
  }
  track.on = true;
}

// Rotates the playing steps one place; direction -1 moves each step one earlier.
export function shiftTrack(track: SeqTrack, direction: 1 | -1): void {
  const n = track.length;
  const played = track.steps.slice(0, n);
  for (let i = 0; i < n; i++) track.steps[(i + direction + n) % n] = played[i];
}

// Sends the whole sequence in a copy of the working patch; the answer becomes the working patch.
export async function applySequence(seq: SeqRecord): Promise<SynthParams> {
  const patch = copyRecord(getWorkingPatch() ?? (uiDefaultParams as SynthParams));
  patch.seq = copyRecord(seq);
  const answer = await invokeCommand<SynthParams>('set_all', { params: patch });
  setWorkingPatch(answer);
  noteChange();
  return answer;
}


