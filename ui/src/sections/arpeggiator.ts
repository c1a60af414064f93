// The arpeggiator section: on, latch, three choices and the knob row.
import { sendParam, sendTextParam } from '../bridge/params';
import { translate } from '../i18n/translate';
import { drawing, showsValue } from '../layout/sectionInputs';
import type { SynthParams } from '../store/synthParams';
import { el } from '../widgets/dom';
import { FoldButton, LedButton, SectionGroup } from '../widgets/frames';
import { Knob } from '../widgets/knob';
import { SquareSwitch } from '../widgets/switches';

// Shared by the arpeggiator and the sequencer: the index is sent, the label shown.
export const clockDivisions = ["64'", "32'", "24'", "16'", "12'", "8'", '1/1', '1/2', '1/4', '1/8', '1/16', '1/32', '1/1T', '1/2T', '1/4T', '1/8T', '1/16T', '1/32T'];

const arpModes: [string, string][] = [
  ['up', 'Up'], ['down', 'Down'], ['updn', 'Up/Dn'], ['upanddn', 'Up&Dn'], ['order', 'Order'], ['randonce', 'RandOnce'],
  ['random', 'Random'], ['chord', 'Chord'], ['phrase', 'Phrase'],
];
const arpOctaveModes: [string, string][] = [['up', 'Up'], ['dn', 'Dn'], ['updn', 'UpDn'], ['alt', 'Alt'], ['alt2', 'Alt2'], ['random', 'Random']];

// Mode names that the tables translate show translated; the value sent stays the same.
const translatedLabels = (choices: [string, string][]): [string, string][] => choices.map(([value, label]) => [value, translate(label)]);

const num = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

// A number given as the value is shown as its text (a division's index).
export function captionedSelect(caption: string, options: [string, string][], value: string | number, onChange: (value: string) => void): HTMLElement {
  const field = el('label', 'field');
  const list = el('select', 'setting-select');
  for (const [v, label] of options) {
    const option = el('option', '', label);
    option.value = v;
    list.append(option);
  }
  list.value = String(value);
  showsValue(value, (next) => { list.value = String(next); });
  list.addEventListener('change', () => onChange(list.value));
  field.append(el('span', 'field-caption', caption), list);
  return field;
}

export const divisionOptions = (): [string, string][] => clockDivisions.map((label, i) => [String(i), label]);

export function ArpSection(record: SynthParams): HTMLElement {
  if (typeof record.arp !== 'object' || record.arp === null) record.arp = {};
  const arp = record.arp as Record<string, unknown>;
  const group = SectionGroup('ARP', 'arp-group');
  const heading = group.el.querySelector('h3')!;
  const toggle = SquareSwitch({
    on: arp.enabled === true,
    title: translate('Arpeggiator on/off'),
    onChange(on) {
      arp.enabled = on;
      drawOff();
      void sendTextParam('arpOn', on ? 'on' : 'off');
    },
  });
  const drawOff = drawing(() => group.el.classList.toggle('arp-off', arp.enabled !== true));
  const latch = LedButton(translate('Latch'), 'amber', 'small arp-latch');
  const drawLatch = drawing(() => latch.classList.toggle('on', arp.latch === true));
  latch.addEventListener('click', () => {
    arp.latch = arp.latch !== true;
    drawLatch();
    void sendTextParam('arpLatch', arp.latch ? 'on' : 'off');
  });
  heading.append(toggle, latch);

  const choices = el('div', 'arp-choices');
  choices.append(
    captionedSelect(translate('Mode'), translatedLabels(arpModes), String(arp.mode ?? ''), (v) => {
      arp.mode = v;
      void sendTextParam('arpMode', v);
    }),
    captionedSelect(translate('Oct Mode'), translatedLabels(arpOctaveModes), String(arp.octaveMode ?? ''), (v) => {
      arp.octaveMode = v;
      void sendTextParam('arpOctaveMode', v);
    }),
    captionedSelect(translate('Division'), divisionOptions(), num(arp.division, 10), (v) => {
      arp.division = Number(v);
      void sendParam('arpDivision', Number(v));
    }),
  );

  const knobs: [string, string, string, number, number, number?][] = [
    [translate('Tempo'), 'arpTempo', 'tempo', 30, 240],
    [translate('Octaves'), 'arpOctaveRange', 'octaveRange', 1, 6, 1],
    [translate('Gate'), 'arpGate', 'gate', 5, 150],
    [translate('Length'), 'arpLength', 'length', 0, 32, 1],
    [translate('Swing'), 'arpSwing', 'swing', 25, 75],
    [translate('Ratchet'), 'arpRatchet', 'ratchet', 0, 127],
    [translate('Chance'), 'arpChance', 'chance', 0, 100],
  ];
  const row = el('div', 'knob-row arp-knobs');
  for (const [label, param, field, min, max, step] of knobs) {
    const value = num(arp[field], min);
    // Without a reset value of its own a knob resets to the value it shows for the patch.
    row.append(Knob({ size: 'sm', label, param, value, range: { min, max, step }, onChange: (v) => (arp[field] = v) }));
  }
  group.body.append(choices, row);
  FoldButton(group, 'arp');
  return group.el;
}
