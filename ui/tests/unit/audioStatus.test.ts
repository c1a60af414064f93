import { describe, expect, it } from 'vitest';
import { audioStatusText, type AudioStatus } from '../../src/shell/audioStatus';

const playing: AudioStatus = {
  running: true, device: 'TestSink', sampleRate: 48000, channels: 2, frames: 4800, peak: 0,
  midi: { device: null, inputs: [] }, latencyMs: 9.84, bufferMs: 10, underruns: 0, bufferRaises: 0,
};

describe('audioStatusText', () => {
  it('shows the real latency beside device and rate, and underruns and a grown buffer once they happen', () => {
    expect(audioStatusText(playing)).toBe('TestSink \u00b7 48.0 kHz \u00b7 9.8 ms \u00b7 out: silent \u00b7 MIDI: none');
    expect(audioStatusText({ ...playing, latencyMs: 0 })).toBe('TestSink \u00b7 48.0 kHz \u00b7 out: silent \u00b7 MIDI: none');
    expect(audioStatusText({ ...playing, latencyMs: 21.3, bufferMs: 20, underruns: 4, bufferRaises: 1 })).toBe(
      'TestSink \u00b7 48.0 kHz \u00b7 21.3 ms \u00b7 underruns: 4 \u00b7 buffer raised to 20 ms \u00b7 out: silent \u00b7 MIDI: none');
  });
});
