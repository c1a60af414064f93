// Undo history: snapshots of the working patch's JSON text, taken 450 ms after the last change.
import type { SynthParams } from './synthParams';

export interface UndoHost {
  current(): SynthParams | null;
  restore(record: SynthParams): Promise<void>;
  buttons(canUndo: boolean, canRedo: boolean): void;
}

export class UndoHistory {
  snapshots: string[] = [];
  position = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private host: UndoHost,
    readonly limit = 120,
    readonly delayMs = 450,
  ) {}

  seed(record: SynthParams): void {
    this.snapshots = [JSON.stringify(record)];
    this.position = 0;
    this.host.buttons(false, false);
  }

  noteChange(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.takeSnapshot();
    }, this.delayMs);
  }

  takeSnapshot(): void {
    const record = this.host.current();
    if (!record) return;
    const text = JSON.stringify(record);
    if (text === this.snapshots[this.position]) return;
    this.snapshots.splice(this.position + 1);
    this.snapshots.push(text);
    if (this.snapshots.length > this.limit) this.snapshots.shift();
    this.position = this.snapshots.length - 1;
    this.updateButtons();
  }

  async step(direction: number): Promise<void> {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
      this.takeSnapshot();
    }
    const target = this.position + direction;
    if (target < 0 || target >= this.snapshots.length) return;
    this.position = target;
    this.updateButtons();
    await this.host.restore(JSON.parse(this.snapshots[target]) as SynthParams);
  }

  private updateButtons(): void {
    this.host.buttons(this.position > 0, this.position < this.snapshots.length - 1);
  }
}

const nonTextInputs = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image']);

export function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement) return true;
  return target instanceof HTMLInputElement && !nonTextInputs.has(target.type);
}

export function installUndoKeys(stepHistory: (direction: number) => void): void {
  window.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || isTextEntry(event.target)) return;
    const key = event.key.toLowerCase();
    if (key === 'z') {
      event.preventDefault();
      stepHistory(event.shiftKey ? 1 : -1);
    } else if (key === 'y') {
      event.preventDefault();
      stepHistory(1);
    }
  });
}
