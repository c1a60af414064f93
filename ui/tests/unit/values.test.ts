import { describe, expect, it } from 'vitest';
import { defaultValueFor, formatValue, unitToValue, valueToUnit } from '../../src/widgets/values';

describe('value functions', () => {
  it('maps values to the unit travel and back, clamped, snapping stepped ranges', () => {
    const r = { min: -64, max: 64 };
    expect(valueToUnit(0, r)).toBe(0.5);
    expect(valueToUnit(-100, r)).toBe(0);
    expect(valueToUnit(100, r)).toBe(1);
    expect(unitToValue(0.25, r)).toBe(-32);
    expect(unitToValue(1.5, r)).toBe(64);
    expect(unitToValue(0.333, { min: 0, max: 32, step: 1 })).toBe(11);
    expect(unitToValue(0.5, { min: 0, max: 1, step: 0.1 })).toBe(0.5);
    expect(unitToValue(0.31, { min: 0, max: 1, step: 0.1 })).toBe(0.3);
  });

  it.each([
    [7, { min: 0, max: 32, step: 1 }, 'time', '7'],
    [0.35, { min: 0, max: 10 }, 'time', '350 ms'],
    [2, { min: 0, max: 10 }, 'time', '2.00 s'],
    [20, { min: 0.5, max: 250 }, 'ms', '20 ms'],
    [0.5, { min: 0.5, max: 250 }, 'ms', '0.5 ms'],
    [1500, { min: 0, max: 20000 }, 'hz', '1.50 kHz'],
    [4, { min: 0, max: 20000 }, 'hz', '4.00 Hz'],
    [440, { min: 0, max: 20000 }, 'hz', '440 Hz'],
    [0, { min: 0, max: 2 }, 'db', '\u2212\u221e dB'],
    [0.5, { min: 0, max: 2 }, 'db', '-6.0 dB'],
    [0.5, { min: 0, max: 1 }, 'plain', '0.50'],
  ] as const)('formats %s as %s', (value, range, kind, text) => {
    expect(formatValue(value, range, kind)).toBe(text);
  });

  it('finds reset values in the table, then in the built-in patch', () => {
    expect(defaultValueFor('aFilterPreDrive')).toBe(16);
    expect(defaultValueFor('vcaVelocityEnv')).toBe(64);
    expect(defaultValueFor('osc2Level')).toBe(0.5);
    expect(defaultValueFor('osc4Pan')).toBe(0.34);
    expect(defaultValueFor('osc12Pan')).toBe(0.5); // no oscillator 12: oscillator 1's field
    expect(defaultValueFor('env2Sustain')).toBe(0);
    expect(defaultValueFor('fxReverbMix')).toBe(25);
    expect(defaultValueFor('osc1Source')).toBeUndefined(); // a text is no reset value
    expect(defaultValueFor('nonsense')).toBeUndefined();
  });
});
