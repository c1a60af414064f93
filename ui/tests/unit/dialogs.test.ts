// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BusyOverlay, busyOverlay, onPatchProgress } from '../../src/dialogs/busyOverlay';
import { confirmDialog, openModal } from '../../src/dialogs/modal';

const escape = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));

describe('modal dialogs', () => {
  afterEach(() => document.body.replaceChildren());

  it('Escape closes only the topmost dialog and calls its cancel callback', () => {
    const cancelled: string[] = [];
    openModal('First', () => cancelled.push('first'));
    openModal('Second', () => cancelled.push('second'));
    let reachedPage = false;
    window.addEventListener('keydown', () => (reachedPage = true), { once: true });
    escape();
    expect(cancelled).toEqual(['second']);
    expect(reachedPage).toBe(false);
    expect([...document.querySelectorAll('.modal-title')].map((t) => t.textContent)).toEqual(['First']);
    escape();
    expect(cancelled).toEqual(['second', 'first']);
    expect(document.querySelector('.modal-overlay')).toBeNull();
  });

  it('dismiss removes a dialog without calling back; a press on the backdrop cancels', () => {
    let cancels = 0;
    const kept = openModal('A', () => cancels++);
    kept.dismiss();
    expect(cancels).toBe(0);
    const pressed = openModal('B', () => cancels++);
    pressed.el.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    expect(cancels).toBe(1);
    expect(document.querySelector('.modal-overlay')).toBeNull();
  });

  it.each([
    ['the confirming button', (o: HTMLElement) => o.querySelector<HTMLElement>('.btn.primary')!.click(), true],
    ['Cancel', (o: HTMLElement) => o.querySelectorAll<HTMLElement>('.modal-foot .btn')[0].click(), false],
    ['the close button', (o: HTMLElement) => o.querySelector<HTMLElement>('.modal-x')!.click(), false],
    ['Escape', () => escape(), false],
  ])('a confirmation answered with %s yields %s', async (_how, answer, expected) => {
    const result = confirmDialog('Delete', 'Delete this patch?', 'Delete');
    const overlay = document.querySelector<HTMLElement>('.modal-overlay')!;
    expect(overlay.querySelector('.modal-confirm .confirm-text')!.textContent).toBe('Delete this patch?');
    expect(document.activeElement).toBe(overlay.querySelector('.btn.primary'));
    answer(overlay);
    await expect(result).resolves.toBe(expected);
    expect(document.querySelector('.modal-overlay')).toBeNull();
  });
});

describe('busy overlay', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    document.body.replaceChildren();
  });

  it('never shows for a job that ends within the delay', () => {
    const overlay = new BusyOverlay();
    overlay.begin();
    vi.advanceTimersByTime(199);
    overlay.end();
    vi.advanceTimersByTime(1000);
    expect(document.querySelector('.busy-overlay')).toBeNull();
  });

  it('shows progress from patch-progress events and goes at "done"', () => {
    onPatchProgress({ stage: 'building', percent: 41.6 });
    busyOverlay.begin();
    vi.advanceTimersByTime(200);
    const shown = document.querySelector('.busy-overlay')!;
    expect(shown.querySelector('.busy-percent')!.textContent).toBe('42%');
    expect(shown.querySelector('.busy-stage')!.textContent).toBe('Building the factory bank');
    onPatchProgress({ stage: 'other', percent: 150 });
    expect(shown.querySelector('.busy-percent')!.textContent).toBe('100%');
    expect(shown.querySelector('.busy-stage')!.textContent).toBe('Please Wait');
    onPatchProgress(null);
    onPatchProgress({ stage: 'done', percent: 100 });
    expect(document.querySelector('.busy-overlay')).toBeNull();
  });
});
