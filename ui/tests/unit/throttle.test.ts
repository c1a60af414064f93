import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ParamThrottle } from '../../src/bridge/throttle';

describe('ParamThrottle', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('sends only the latest value, one window after the first push', () => {
    const send = vi.fn();
    const throttle = new ParamThrottle(40, send);
    throttle.push('dFilterCutoff', 10);
    vi.advanceTimersByTime(20);
    throttle.push('dFilterCutoff', 20);
    vi.advanceTimersByTime(19);
    expect(send).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(send.mock.calls).toEqual([['dFilterCutoff', 20]]);
    vi.advanceTimersByTime(200);
    expect(send).toHaveBeenCalledTimes(1);
  });

  it('sends at most one value per window during a drag and the last one at release', () => {
    const send = vi.fn();
    const throttle = new ParamThrottle(40, send);
    const times: number[] = [];
    send.mockImplementation(() => times.push(Date.now()));
    const start = Date.now();
    for (let t = 0; t < 1000; t += 7) {
      throttle.push('x', t);
      vi.advanceTimersByTime(7);
    }
    throttle.push('x', 1001);
    throttle.flushNow();
    const gaps = times.slice(1, -1).map((t, i) => t - times[i]);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(40);
    expect(send.mock.calls.length).toBeLessThanOrEqual(Math.ceil((Date.now() - start) / 40) + 1);
    expect(send.mock.calls.at(-1)).toEqual(['x', 1001]);
  });

  it('flushNow sends a pending value at once, and nothing when none is pending', () => {
    const send = vi.fn();
    const throttle = new ParamThrottle(40, send);
    throttle.flushNow();
    expect(send).not.toHaveBeenCalled();
    throttle.push('x', 5);
    throttle.flushNow();
    expect(send.mock.calls).toEqual([['x', 5]]);
    vi.advanceTimersByTime(100);
    expect(send).toHaveBeenCalledTimes(1);
  });
});
