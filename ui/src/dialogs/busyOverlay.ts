// Covers the window while the back end works; jobs shorter than the delay never show it.
import { translatable, translate } from '../i18n/translate';
import { clamp, el, svg } from '../widgets/dom';

export class BusyOverlay {
  private overlay: HTMLElement | null = null;
  private showTimer: ReturnType<typeof setTimeout> | null = null;
  private stage = '';
  private percent = 0;

  begin(delayMs = 200): void {
    this.cancelShow();
    if (this.overlay) return;
    this.showTimer = setTimeout(() => {
      this.showTimer = null;
      this.show();
    }, delayMs);
  }

  set(stage: string, percent: number): void {
    this.stage = stage;
    this.percent = clamp(Math.round(percent) || 0, 0, 100);
    this.draw();
  }

  end(): void {
    this.cancelShow();
    this.overlay?.remove();
    this.overlay = null;
  }

  private cancelShow(): void {
    if (this.showTimer !== null) clearTimeout(this.showTimer);
    this.showTimer = null;
  }

  private show(): void {
    const overlay = el('div', 'busy-overlay');
    const box = el('div', 'busy-box');
    const dial = el('div', 'busy-dial');
    const ring = svg('svg', { viewBox: '0 0 120 120' });
    const rotate = { transform: 'rotate(-90 60 60)' };
    ring.append(
      svg('circle', { class: 'busy-track', cx: 60, cy: 60, r: 52, pathLength: 100, ...rotate }),
      svg('circle', { class: 'busy-value', cx: 60, cy: 60, r: 52, pathLength: 100, ...rotate }),
    );
    dial.append(ring, el('div', 'busy-percent', '0%'));
    box.append(dial, el('div', 'busy-wait', translate('Please Wait')), el('div', 'busy-stage'));
    overlay.append(box);
    document.body.append(overlay);
    this.overlay = overlay;
    this.draw();
  }

  private draw(): void {
    if (!this.overlay) return;
    const value = this.overlay.querySelector<SVGCircleElement>('.busy-value')!;
    value.style.strokeDasharray = `${this.percent} 100`;
    value.style.opacity = this.percent === 0 ? '0' : '1';
    this.overlay.querySelector('.busy-percent')!.textContent = `${this.percent}%`;
    this.overlay.querySelector('.busy-stage')!.textContent = this.stage;
  }
}

export const busyOverlay = new BusyOverlay();

const stageTexts: Record<string, string> = {
  building: translatable('Building the factory bank'),
  listing: translatable('Reading patches'),
};

export function onPatchProgress(payload: unknown): void {
  if (typeof payload !== 'object' || payload === null) return;
  const { stage, percent } = payload as { stage?: unknown; percent?: unknown };
  if (stage === 'done') {
    busyOverlay.end();
    return;
  }
  const text = typeof stage === 'string' && stageTexts[stage] ? stageTexts[stage] : 'Please Wait';
  busyOverlay.set(translate(text), typeof percent === 'number' ? percent : 0);
}
