import { describe, expect, it } from 'vitest';
import { createParamSenders } from '../../src/bridge/params';
import type { SynthParams } from '../../src/store/synthParams';

function deferred() {
  let resolve!: (v: unknown) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

function harness() {
  const calls: { command: string; args: Record<string, unknown>; answer: ReturnType<typeof deferred> }[] = [];
  const accepted: unknown[] = [];
  const failures: string[] = [];
  const senders = createParamSenders({
    invoke(command, args) {
      const answer = deferred();
      calls.push({ command, args, answer });
      return answer.promise;
    },
    accept: (record: SynthParams) => accepted.push(record),
    fail: (text) => failures.push(text),
  });
  return { calls, accepted, failures, senders };
}

describe('numbered parameter senders', () => {
  it('drops an answer older than an accepted one, across both senders', async () => {
    const h = harness();
    const first = h.senders.sendParam('dFilterCutoff', 1);
    const second = h.senders.sendTextParam('dFilterKind', 'hpMs20');
    expect(h.calls.map((c) => [c.command, c.args])).toEqual([
      ['set_param', { name: 'dFilterCutoff', value: 1 }],
      ['set_text_param', { name: 'dFilterKind', value: 'hpMs20' }],
    ]);
    h.calls[1].answer.resolve({ state: 2 });
    await second;
    h.calls[0].answer.resolve({ state: 1 });
    await first;
    expect(h.accepted).toEqual([{ state: 2 }]);
    expect(h.senders.counters()).toEqual({ lastIssued: 2, newestAccepted: 2 });
  });

  it('reports a refusal as name, colon, blank and text, leaving the counters', async () => {
    const h = harness();
    const call = h.senders.sendParam('bogus', 3);
    h.calls[0].answer.reject('unknown parameter: bogus');
    await call;
    expect(h.failures).toEqual(['bogus: unknown parameter: bogus']);
    expect(h.accepted).toEqual([]);
    expect(h.senders.counters()).toEqual({ lastIssued: 1, newestAccepted: 0 });
  });
});
