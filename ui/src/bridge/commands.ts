// The page's one way to the back end: named commands with a JSON object of arguments, and named events.
import { pickTransport, type EventHandler, type Transport } from './transport';

let transport: Transport | null = null;

function current(): Transport {
  return (transport ??= pickTransport());
}

let answered = false;

// Commands the page repeats on its own timers; any other command is a user's action, which the
// timers give way to for a moment so that a click is not answered behind a meters snapshot.
const timedCommands = new Set(['meters', 'audio_scope', 'audio_status']);
const giveWayMs = 300;
let actionsPending = 0;
let lastActionAt = -Infinity;

export function actionPending(): boolean {
  return actionsPending > 0 && performance.now() - lastActionAt < giveWayMs;
}

export function invokeCommand<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const call = current().invoke(name, args) as Promise<T>;
  if (!timedCommands.has(name)) {
    actionsPending++;
    lastActionAt = performance.now();
    const done = () => void actionsPending--;
    call.then(done, done);
  }
  if (!answered) {
    // The start-up figures: when the back end first answered the page.
    call.then(() => {
      if (!answered) performance.mark('first-command');
      answered = true;
    }, () => {});
  }
  return call;
}

export function listenEvent(event: string, handler: EventHandler): Promise<() => void> {
  return current().listen(event, handler);
}

// Failures arrive as the back end's text; anything else is turned into text the ordinary way.
export function errorText(error: unknown): string {
  return String(error);
}
