// One poller for every live meter of the page: a meters snapshot every 60 ms while anyone listens,
// skipped while the last is unanswered or a user's command is on its way.
import { actionPending, invokeCommand } from './commands';

export interface MeterSnapshot {
  osc: number[];
  voices: number[];
  vu: [number, number];
  seq: number[];
}

export type MeterSubscriber = (snapshot: MeterSnapshot) => boolean;

class MeterPoller {
  private subscribers: MeterSubscriber[] = [];
  private timer: ReturnType<typeof setInterval> | null = null;
  private inFlight = false;

  subscribe(subscriber: MeterSubscriber): void {
    this.subscribers.push(subscriber);
    if (this.timer === null) this.timer = setInterval(() => void this.tick(), 60);
  }

  private async tick(): Promise<void> {
    if (document.hidden || this.inFlight || actionPending()) return;
    this.inFlight = true;
    let snapshot: MeterSnapshot;
    try {
      snapshot = await invokeCommand<MeterSnapshot>('meters');
    } catch {
      return;
    } finally {
      this.inFlight = false;
    }
    for (let i = this.subscribers.length - 1; i >= 0; i--) {
      if (!this.subscribers[i](snapshot)) this.subscribers.splice(i, 1);
    }
    if (!this.subscribers.length && this.timer !== null) {
      clearInterval(this.timer);
      this.timer = null;
    }
  }
}

export const meterPoller = new MeterPoller();
