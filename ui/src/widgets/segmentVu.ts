// A sixteen-segment level meter over −48..0 dB with a falling peak marker.
import { clamp, el, setStyle } from './dom';

export interface SegmentVu {
  el: HTMLElement;
  setLevel(level: number): void;
}

export function segmentColour(segment: number): 'red' | 'amber' | 'green' {
  const db = -48 + (segment / 15) * 48;
  return db > -3 ? 'red' : db > -12 ? 'amber' : 'green';
}

export function SegmentVu(): SegmentVu {
  const meter = el('div', 'vu');
  const segments: HTMLElement[] = [];
  for (let d = 0; d < 16; d++) {
    const segment = el('div', `vu-seg ${segmentColour(d)}`);
    segments.push(segment);
  }
  // Drawn top to bottom, segment 15 first.
  meter.append(...[...segments].reverse());
  const ticks = el('div', 'vu-ticks');
  for (const db of [-24, -12, -6]) {
    const tick = el('i');
    tick.style.bottom = `${((db + 48) / 48) * 100}%`;
    ticks.append(tick);
  }
  const peakMarker = el('div', 'vu-peak');
  meter.append(ticks, peakMarker);

  let peak = 0;
  let held = 0;
  function setLevel(level: number): void {
    const db = level > 0.00001 ? 20 * Math.log10(level) : -60;
    const lit = Math.round(((db + 48) / 48) * 15);
    segments.forEach((segment, g) => segment.classList.toggle('lit', g <= lit && db > -48));
    if (db > peak) {
      peak = db;
      held = 0;
    } else {
      held++;
      if (held >= 5) peak -= 1.4;
    }
    setStyle(peakMarker, 'bottom', `calc(${clamp((peak + 48) / 48, 0, 1) * 100}% - 1px)`);
    peakMarker.classList.toggle('visible', peak > -47);
  }
  setLevel(0);
  return { el: meter, setLevel };
}
