import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UndoHistory } from '../../src/store/undo';
import type { SynthParams } from '../../src/store/synthParams';

function history() {
  let current = { cutoff: 0 } as unknown as SynthParams;
  const restored: unknown[] = [];
  const buttons: [boolean, boolean][] = [];
  const h = new UndoHistory({
    current: () => current,
    restore: async (record) => {
      restored.push(record);
      current = record;
    },
    buttons: (u, r) => buttons.push([u, r]),
  });
  h.seed(current);
  const edit = (cutoff: number) => {
    current = { cutoff } as unknown as SynthParams;
    h.noteChange();
  };
  return { h, edit, restored, buttons };
}

describe('undo history', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('takes one snapshot 450 ms after the last of a burst of edits', () => {
    const { h, edit, buttons } = history();
    expect(buttons.at(-1)).toEqual([false, false]);
    for (let i = 1; i <= 10; i++) {
      edit(i);
      vi.advanceTimersByTime(90);
    }
    expect(h.snapshots).toHaveLength(1);
    vi.advanceTimersByTime(359);
    expect(h.snapshots).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(h.snapshots.map((s) => JSON.parse(s).cutoff)).toEqual([0, 10]);
    expect(buttons.at(-1)).toEqual([true, false]);
  });

  it('undo right after an edit records it first, then redo returns to it', async () => {
    const { h, edit, restored, buttons } = history();
    edit(5);
    await h.step(-1);
    expect(h.snapshots.map((s) => JSON.parse(s).cutoff)).toEqual([0, 5]);
    expect(restored).toEqual([{ cutoff: 0 }]);
    expect(buttons.at(-1)).toEqual([false, true]);
    await h.step(-1); // already at the oldest: nothing happens
    expect(restored).toHaveLength(1);
    await h.step(1);
    expect(restored.at(-1)).toEqual({ cutoff: 5 });
    expect(buttons.at(-1)).toEqual([true, false]);
  });

  it('an edit after undo drops the redo branch; an unchanged patch adds nothing', async () => {
    const { h, edit } = history();
    edit(1);
    vi.advanceTimersByTime(450);
    edit(2);
    vi.advanceTimersByTime(450);
    await h.step(-1);
    edit(1); // same as the snapshot at the position
    vi.advanceTimersByTime(450);
    expect(h.snapshots).toHaveLength(3);
    edit(7);
    vi.advanceTimersByTime(450);
    expect(h.snapshots.map((s) => JSON.parse(s).cutoff)).toEqual([0, 1, 7]);
  });

  it('keeps 120 snapshots, dropping the oldest', async () => {
    const { h, edit, buttons } = history();
    for (let i = 1; i <= 120; i++) {
      edit(i);
      vi.advanceTimersByTime(450);
    }
    expect(h.snapshots).toHaveLength(120);
    expect(JSON.parse(h.snapshots[0]).cutoff).toBe(1);
    for (let i = 0; i < 119; i++) await h.step(-1);
    expect(h.position).toBe(0);
    expect(buttons.at(-1)).toEqual([false, true]);
  });
});
