// The audio status line, renewed every second.
import { actionPending, invokeCommand } from '../bridge/commands';
import { translate } from '../i18n/translate';
import { showPassingStatus } from './status';

export interface AudioStatus {
  running: boolean;
  device: string | null;
  sampleRate: number;
  channels: number;
  frames: number;
  peak: number;
  midi?: { device: string | null; inputs: string[] };
  latencyMs?: number;
  bufferMs?: number;
  underruns?: number;
  bufferRaises?: number;
}

// The output's real latency beside device and rate, and its underruns once there are any.
function timingParts(status: AudioStatus): string[] {
  const parts: string[] = [];
  if (status.latencyMs && status.latencyMs > 0) parts.push(`${status.latencyMs.toFixed(1)} ms`);
  if (status.underruns && status.underruns > 0) parts.push(translate('underruns: {n}', { n: status.underruns }));
  if (status.bufferRaises && status.bufferRaises > 0 && status.bufferMs)
    parts.push(translate('buffer raised to {ms} ms', { ms: Math.round(status.bufferMs) }));
  return parts;
}

export function audioStatusText(status: AudioStatus): string {
  if (!status.running) return translate('No audio device \u2014 the controls are not connected');
  const parts = [`${status.device ?? ''} \u00b7 ${(status.sampleRate / 1000).toFixed(1)} kHz`, ...timingParts(status)];
  if (status.frames > 0) {
    const db = status.peak > 0.000001 ? 20 * Math.log10(status.peak) : -Infinity;
    parts.push(db > -60 ? `${translate('out')} ${db.toFixed(1)} dB` : translate('out: silent'));
  } else {
    parts.push(translate('out: callback idle'));
  }
  const midi = status.midi?.device;
  parts.push(midi ? translate('MIDI: {d}', { d: midi }) : translate('MIDI: none'));
  return parts.join(' \u00b7 ');
}

export async function refreshAudioStatus(): Promise<void> {
  try {
    showPassingStatus(audioStatusText(await invokeCommand<AudioStatus>('audio_status')));
  } catch {
    // The status line keeps what it shows.
  }
}

// The timer's renewal gives way while a user's command is on its way (a patch switch, say), as the
// meters do, and comes a moment later instead.
let renewalWaiting = false;
export function renewAudioStatus(): void {
  if (renewalWaiting) return;
  if (!actionPending()) {
    void refreshAudioStatus();
    return;
  }
  renewalWaiting = true;
  setTimeout(() => {
    renewalWaiting = false;
    renewAudioStatus();
  }, 100);
}
