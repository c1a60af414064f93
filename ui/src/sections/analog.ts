// The Analog section: a saturation drive before the filters, with a lamp that glows with it.
import { sendParam } from '../bridge/params';
import { translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import type { SynthParams } from '../store/synthParams';
import { clamp, el } from '../widgets/dom';
import { drawing } from '../layout/sectionInputs';
import { FoldButton, SectionGroup } from '../widgets/frames';
import { Knob } from '../widgets/knob';
import { SectionKey } from '../widgets/switches';

export function AnalogSection(record: SynthParams): HTMLElement {
  const group = SectionGroup(translate('Analog'), 'analog-group');
  const lamp = el('div', 'lamp');
  setHelp(lamp, translate('Analog drive'));
  lamp.append(el('div', 'lamp-glow'), el('div', 'lamp-core'));
  const drawLamp = drawing(() => {
    const glow = record.analogOn !== false ? clamp(record.analog || 0, 0, 1) : 0;
    lamp.style.setProperty('--lamp', String(glow));
    lamp.classList.toggle('off', glow <= 0.001);
  });
  const key = SectionKey({
    on: record.analogOn !== false,
    label: translate('Analog'),
    title: translate('Analog drive on/off'),
    onChange(on) {
      record.analogOn = on;
      drawLamp();
      void sendParam('analogOn', on ? 1 : 0);
    },
  });
  group.el.querySelector('h3')!.append(key);
  const row = el('div', 'analog-row');
  row.append(
    lamp,
    Knob({
      size: 'sm', label: translate('Drive'), param: 'analog', value: record.analog || 0, range: { min: 0, max: 1 },
      onChange(value) {
        record.analog = value;
        drawLamp();
      },
    }),
  );
  group.body.append(row, el('div', 'hint', translate('Saturation before the filters: more harmonics, same volume.')));
  FoldButton(group, 'analog');
  return group.el;
}
