// The stereo master meter: fourteen marks from −60 to +8 dB, four segments each, with falling peak holds.
import { el, setStyle } from './dom';

export const vuMarks = [-60, -40, -28, -20, -16, -12, -8, -4, -2, 0, 2, 4, 6, 8];
const nextMark = (i: number) => (i + 1 < vuMarks.length ? vuMarks[i + 1] : 10);

export function segmentLevel(mark: number, k: number): number {
  return vuMarks[mark] + ((nextMark(mark) - vuMarks[mark]) * k) / 4;
}

export function peakPosition(db: number): number {
  if (!Number.isFinite(db) || db <= -60) return 0;
  if (db >= 8) return 1;
  let i = 0;
  while (i + 1 < vuMarks.length && vuMarks[i + 1] <= db) i++;
  return (i + (db - vuMarks[i]) / (vuMarks[i + 1] - vuMarks[i])) / 14;
}

const zone = (db: number) => (db >= 6 ? 'red' : db >= 2 ? 'amber' : 'green');
const toDb = (v: number) => (v > 0.000001 ? 20 * Math.log10(v) : -Infinity);

export interface MasterVu {
  el: HTMLElement;
  feed(left: number, right: number): void;
}

export function MasterVu(): MasterVu {
  const meter = el('div', 'master-vu');
  const grid = el('div', 'master-vu-grid');
  const channels: { segments: { el: HTMLElement; db: number }[]; peak: HTMLElement; held: number }[] = [0, 1].map(() => ({
    segments: [], peak: el('div', 'master-vu-peak'), held: -Infinity,
  }));
  for (let i = vuMarks.length - 1; i >= 0; i--) {
    const cells = (channel: number) => {
      const column = el('div', 'master-vu-cell');
      for (let k = 3; k >= 0; k--) {
        const db = segmentLevel(i, k);
        const segment = el('i', `master-vu-seg ${zone(db)}`);
        channels[channel].segments.push({ el: segment, db });
        column.append(segment);
      }
      return column;
    };
    const label = el('span', vuMarks[i] === 0 ? 'master-vu-mark zero' : 'master-vu-mark', `${vuMarks[i] > 0 ? '+' : ''}${vuMarks[i]}`);
    grid.append(cells(0), label, cells(1));
  }
  const lanes = el('div', 'master-vu-peaks');
  lanes.append(channels[0].peak, channels[1].peak);
  const captions = el('div', 'master-vu-captions');
  captions.append(el('span', '', 'L'), el('span', '', 'R'));
  meter.append(grid, lanes, captions);

  function feed(left: number, right: number): void {
    [left, right].forEach((level, c) => {
      const channel = channels[c];
      const db = toDb(level);
      let anyLit = false;
      for (const segment of channel.segments) {
        const lit = segment.db <= db;
        anyLit ||= lit;
        segment.el.classList.toggle('lit', lit);
      }
      channel.held = db >= channel.held ? db : channel.held - 0.4;
      const shown = anyLit || channel.held !== -Infinity;
      channel.peak.classList.toggle('on', shown);
      setStyle(channel.peak, 'bottom', `${peakPosition(channel.held) * 100}%`);
    });
  }
  return { el: meter, feed };
}
