// Coalesces a control's drag: at most one value per window leaves, the latest one.
import { sendParam } from './params';

export class ParamThrottle {
  private pending: { name: string; value: number } | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    readonly windowMs: number,
    private readonly send: (name: string, value: number) => unknown = sendParam,
  ) {}

  push(name: string, value: number): void {
    this.pending = { name, value };
    if (this.timer === null) this.timer = setTimeout(() => this.fire(), this.windowMs);
  }

  flushNow(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.fire();
  }

  private fire(): void {
    this.timer = null;
    const pair = this.pending;
    if (!pair) return;
    this.pending = null;
    this.send(pair.name, pair.value);
  }
}
