// How commands and events reach the back end: the program's web-view channel when the page runs
// inside the program, else the loopback test server named by the page's own address.
import type { ShellWindow } from '../store/windowGeometry';

export type EventHandler = (payload: unknown) => void;

export interface Transport {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<() => void>;
}

interface ShellChannel {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<() => void>;
  version?: () => Promise<string>;
  window?: ShellWindow;
  webview?: ShellWebview;
}

export interface ShellWebview {
  setZoom(factor: number): Promise<unknown>;
}

declare global {
  interface Window {
    // Set by the desktop shell's own script before the page's script runs.
    __TAMBERLINE_SHELL__?: ShellChannel;
  }
}

function loopbackTransport(token: string): Transport {
  const query = `token=${encodeURIComponent(token)}`;
  let events: EventSource | null = null;
  const handlers = new Map<string, Set<EventHandler>>();
  function eventStream(): EventSource {
    if (!events) {
      events = new EventSource(`/__events?${query}`);
      events.onmessage = (message) => {
        let parsed: { event?: unknown; payload?: unknown };
        try {
          parsed = JSON.parse(message.data);
        } catch {
          return;
        }
        const set = typeof parsed.event === 'string' ? handlers.get(parsed.event) : undefined;
        set?.forEach((h) => h(parsed.payload ?? null));
      };
    }
    return events;
  }
  return {
    async invoke(name, args) {
      let response: Response;
      try {
        response = await fetch(`/__cmd?${query}`, {
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          body: JSON.stringify({ name, args }),
        });
      } catch (e) {
        throw String(e);
      }
      const answer = (await response.json().catch(() => null)) as { ok?: boolean; value?: unknown; error?: unknown } | null;
      if (!answer || typeof answer.ok !== 'boolean') throw `bad answer from the back end (${response.status})`;
      if (!answer.ok) throw String(answer.error);
      return answer.value ?? null;
    },
    async listen(event, handler) {
      eventStream();
      let set = handlers.get(event);
      if (!set) handlers.set(event, (set = new Set()));
      set.add(handler);
      return () => void set!.delete(handler);
    },
  };
}

const unavailable: Transport = {
  invoke: async (name) => {
    throw `no back end to send ${name} to`;
  },
  listen: async () => () => {},
};

export function pickTransport(): Transport {
  const shell = window.__TAMBERLINE_SHELL__;
  if (shell) return shell;
  const token = new URLSearchParams(location.search).get('token');
  return token ? loopbackTransport(token) : unavailable;
}

export function shellWindow(): ShellWindow | null {
  return window.__TAMBERLINE_SHELL__?.window ?? null;
}

export function shellWebview(): ShellWebview | null {
  return window.__TAMBERLINE_SHELL__?.webview ?? null;
}

// The application's version, as the shell reports it; the loopback server answers the same shell operation.
export async function appVersion(): Promise<string> {
  const version = window.__TAMBERLINE_SHELL__?.version;
  const answer = version ? await version() : await pickTransport().invoke('shell:app.version', {});
  if (typeof answer !== 'string' || !answer) throw 'no version';
  return answer;
}
