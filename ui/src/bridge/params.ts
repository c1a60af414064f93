// Numbered parameter senders: answers may arrive out of order, and one older than an accepted answer is dropped.
import { errorText, invokeCommand } from './commands';
import { showStatus } from '../shell/status';
import { noteChange } from '../store/history';
import { setWorkingPatch } from '../store/patchStore';
import type { SynthParams } from '../store/synthParams';

export interface ParamSenderHost {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  accept(record: SynthParams): void;
  fail(text: string): void;
}

export function createParamSenders(host: ParamSenderHost) {
  let lastIssued = 0;
  let newestAccepted = 0;
  async function send(command: string, name: string, value: number | string): Promise<void> {
    const n = ++lastIssued;
    let answer: unknown;
    try {
      answer = await host.invoke(command, { name, value });
    } catch (e) {
      host.fail(`${name}: ${errorText(e)}`);
      return;
    }
    if (n < newestAccepted) return;
    newestAccepted = n;
    host.accept(answer as SynthParams);
  }
  return {
    sendParam: (name: string, value: number) => send('set_param', name, value),
    sendTextParam: (name: string, value: string) => send('set_text_param', name, value),
    counters: () => ({ lastIssued, newestAccepted }),
  };
}

const pageSenders = createParamSenders({
  invoke: (command, args) => invokeCommand(command, args),
  accept(record) {
    setWorkingPatch(record);
    noteChange();
  },
  fail: showStatus,
});

export const sendParam = pageSenders.sendParam;
export const sendTextParam = pageSenders.sendTextParam;
