import { describe, expect, it } from 'vitest';
import { completeSequence, randomiseTrack, shiftTrack, defaultStep } from '../../src/sections/sequenceRecord';
import type { SynthParams } from '../../src/store/synthParams';

describe('sequence tools', () => {
  it('completes a record of three short tracks to eight tracks of 64 steps', () => {
    const record = { seq: { tracks: [0, 1, 2].map(() => ({ on: true, length: 16, steps: Array.from({ length: 16 }, () => ({ on: true, note: 3 })) })) } } as unknown as SynthParams;
    const seq = completeSequence(record);
    expect(seq.tracks).toHaveLength(8);
    expect(seq.tracks.every((t) => t.steps.length === 64)).toBe(true);
    expect(seq.tracks[0].steps[0]).toMatchObject({ on: true, note: 3, nudge: 0, modValue: 0 });
    expect(seq.tracks[7]).toMatchObject({ on: false, length: 16 });
    expect(completeSequence({} as SynthParams).tracks).toHaveLength(8);
  });

  it('shifting rotates only the played steps', () => {
    const track = { on: true, length: 4, steps: Array.from({ length: 64 }, (_, i) => ({ ...defaultStep(), note: i })) };
    shiftTrack(track, 1);
    expect(track.steps.slice(0, 5).map((s) => s.note)).toEqual([3, 0, 1, 2, 4]);
    shiftTrack(track, -1);
    shiftTrack(track, -1);
    expect(track.steps.slice(0, 4).map((s) => s.note)).toEqual([1, 2, 3, 0]);
  });

  it('a random pattern fills the played steps from the pentatonic and switches the track on', () => {
    const track = { on: false, length: 5, steps: Array.from({ length: 64 }, defaultStep) };
    randomiseTrack(track);
    expect(track.on).toBe(true);
    for (const step of track.steps.slice(0, 5)) {
      expect([0, 3, 5, 7, 10, 12]).toContain(step.note);
      expect(step.velocity).toBeGreaterThanOrEqual(0.55);
    }
    expect(track.steps.slice(5)).toEqual(Array.from({ length: 59 }, defaultStep));
  });
});
