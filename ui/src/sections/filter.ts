// The VCF section: the digital multimode filter and the analog filter on two tabs.
import { sendParam, sendTextParam } from '../bridge/params';
import { translatable, translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import type { DFilterRecord, AFilterRecord, SynthParams } from '../store/synthParams';
import { el } from '../widgets/dom';
import { buildPart, drawing, showsValue } from '../layout/sectionInputs';
import { SectionGroup } from '../widgets/frames';
import { Knob, type KnobOptions } from '../widgets/knob';
import { SectionKey } from '../widgets/switches';
import {
  analogModels, cutoffToHz, filterKinds, formatFrequency, isMorphKind, mirroredCutoff, openCutoffFor, silentCutoffSide,
} from './filterKinds';

const unipolar = { min: 0, max: 128 };
const bipolar = { min: -64, max: 64 };

function knob(options: KnobOptions): HTMLElement {
  return Knob({ size: 'sm', ...options });
}

// The head of a filter tab: its description and its on/off key, which dims the rest of the tab.
function filterHead(
  panel: HTMLElement,
  filter: { on: boolean },
  param: string,
  texts: { label: string; title: string; description: () => string; hint: string },
): { row: HTMLElement; describe: () => void } {
  const key = SectionKey({
    on: filter.on !== false,
    label: texts.label,
    title: texts.title,
    onChange(on) {
      filter.on = on;
      drawOff();
      void sendTextParam(param, on ? 'on' : 'off');
    },
  });
  const drawOff = drawing(() => panel.classList.toggle('filter-off', filter.on === false));
  const row = el('div', 'filter-head');
  const text = el('div', 'filter-desc');
  const describe = drawing(() => (text.textContent = texts.description()));
  setHelp(text, texts.hint);
  row.append(text, key);
  return { row, describe };
}

function kindDescription(kind: string): string {
  const found = filterKinds.find((k) => k.key === kind);
  return translate(found ? found.description : '18 models \u00b7 first in the chain');
}

function digitalPanel(record: SynthParams): HTMLElement {
  const d = record.dfilter;
  const panel = el('div', 'filter-panel digital');
  const setters = new Map<string, (value: number) => void>();
  const head = filterHead(panel, d, 'dFilterOn', {
    label: translate('Digital Filter'),
    title: translate('Digital filter on/off'),
    description: () => kindDescription(d.kind),
    hint: translate('Digital filter: 18 models, first in the chain'),
  });

  const list = el('select', 'setting-select filter-kind');
  const groups = new Map<string, HTMLOptGroupElement>();
  for (const kind of filterKinds) {
    let group = groups.get(kind.group);
    if (!group) {
      group = el('optgroup');
      group.label = kind.group;
      groups.set(kind.group, group);
      list.append(group);
    }
    const option = el('option', '', kind.label);
    option.value = kind.key;
    group.append(option);
  }
  const kind = d.kind;
  list.value = kind;
  showsValue(kind, (next) => (list.value = String(next)), 'dFilterKind');

  const cutoffRow = el('div', 'knob-row cutoff-row');
  cutoffRow.append(
    Knob({
      label: translate('Cutoff'), param: 'dFilterCutoff', value: d.cutoff, range: unipolar, default: 128, size: 'xl',
      register: setters,
      onChange(value) {
        d.cutoff = value;
        evaluateWarning();
      },
    }),
  );

  const warning = el('div', 'filter-warn');
  const warningText = el('span', 'filter-warn-text');
  const openIt = el('button', 'btn small filter-warn-fix', translate('Open it'));
  openIt.type = 'button';
  setHelp(openIt, translate('Set Cutoff where this filter passes the whole note'));
  warning.append(warningText, openIt);
  const evaluateWarning = drawing(() => {
    const side = silentCutoffSide(d.kind, d.cutoff);
    warning.classList.toggle('on', side !== null);
    if (!side) {
      warningText.textContent = '';
      return;
    }
    const text =
      side === 'high'
        ? translatable('This high-pass sits at {hz}: almost nothing gets through, so the patch is silent.')
        : translatable('This low-pass sits at {hz}: almost nothing gets through, so the patch is silent.');
    warningText.textContent = translate(text, { hz: formatFrequency(cutoffToHz(d.cutoff)) });
  });
  function setCutoff(value: number): void {
    d.cutoff = value;
    void sendParam('dFilterCutoff', value);
    setters.get('dFilterCutoff')?.(value);
  }
  openIt.addEventListener('click', () => {
    setCutoff(openCutoffFor(d.kind));
    evaluateWarning();
  });

  // The row names its first knob by the kind: a new kind builds the row again alone.
  const knobRowOf = (d: DFilterRecord): HTMLElement => {
    const morph = isMorphKind(d.kind);
    const knobRow = el('div', 'knob-row');
    knobRow.append(
      knob({ label: translate(morph ? 'Morph' : 'Drive'), param: 'dFilterMorph', value: d.morphDrive, range: unipolar, default: 0, onChange: (v) => (d.morphDrive = v) }),
      knob({ label: translate('Reso'), param: 'dFilterReso', value: d.reso, range: unipolar, default: 0, onChange: (v) => (d.reso = v) }),
      knob({ label: translate('ENV 1'), param: 'dFilterEnvAmt', value: d.envAmt, range: bipolar, default: 0, onChange: (v) => (d.envAmt = v) }),
      knob({ label: translate('LFO 1'), param: 'dFilterLfoAmt', value: d.lfoAmt, range: bipolar, default: 0, onChange: (v) => (d.lfoAmt = v) }),
      knob({ label: translate('Level'), param: 'dFilterLevel', value: d.level, range: unipolar, default: 64, onChange: (v) => (d.level = v) }),
    );
    if (!morph) knobRow.append(drivePosition(d));
    return knobRow;
  };
  const [knobRow] = buildPart(record, (r) => [knobRowOf(r.dfilter)]);
  function drivePosition(d: DFilterRecord): HTMLElement {
    const segment = el('div', 'seg drive-pos');
    setHelp(segment, translate('Drive before or after the filter'));
    for (const [value, label] of [['pre', translatable('Pre')], ['post', translatable('Post')]]) {
      const button = el('button', 'seg-btn', translate(label));
      button.type = 'button';
      button.dataset.value = value;
      button.classList.toggle('on', (d.drivePos || 'pre') === value);
      button.addEventListener('click', () => {
        d.drivePos = value;
        segment.querySelectorAll('.seg-btn').forEach((b) => b.classList.toggle('on', b === button));
        void sendTextParam('dFilterDrivePos', value);
      });
      segment.append(button);
    }
    return segment;
  }

  list.addEventListener('change', () => {
    const oldKind = d.kind;
    d.kind = list.value;
    void sendTextParam('dFilterKind', d.kind);
    const mirrored = mirroredCutoff(oldKind, d.kind, d.cutoff);
    if (mirrored !== null) setCutoff(mirrored);
    // The row in place now: a new patch may have built it again since.
    panel.querySelector(':scope > .knob-row:not(.cutoff-row)')?.replaceWith(knobRowOf(d));
    head.describe();
    evaluateWarning();
  });

  panel.append(head.row, list, cutoffRow, warning, knobRow);
  return panel;
}

function modelDescription(model: string): string {
  const found = analogModels.find((m) => m.key === model);
  return translate(found ? found.description : '4-pole ladder \u00b7 second in the chain');
}

function analogPanel(a: AFilterRecord): HTMLElement {
  const panel = el('div', 'filter-panel analog');
  let model = a.model ?? 'mini';
  showsValue(model, (next) => {
    model = String(next);
    keys.forEach((key) => key.setOn(key.dataset.model === model));
    head.describe();
  });
  const head = filterHead(panel, a, 'aFilterOn', {
    label: translate('Analog Filter'),
    title: translate('Analog filter on/off'),
    description: () => modelDescription(model),
    hint: translate('Analog filter: second in the chain, after the digital filter'),
  });

  const models = el('div', 'model-keys');
  const keys = analogModels.map((m) => {
    const key = SectionKey({
      on: model === m.key,
      label: m.label,
      text: m.key,
      title: translate(m.tooltip),
      guard: () => model !== m.key,
      onChange() {
        model = m.key;
        a.model = m.key;
        keys.forEach((other) => other.setOn(other === key));
        head.describe();
        void sendTextParam('aFilterModel', m.key);
      },
    });
    key.classList.add('model-key');
    key.dataset.model = m.key;
    return key;
  });
  models.append(...keys);

  const cutoffRow = el('div', 'knob-row cutoff-row');
  cutoffRow.append(
    Knob({ label: translate('Cutoff'), param: 'aFilterCutoff', value: a.cutoff, range: unipolar, default: 128, size: 'xl', onChange: (v) => (a.cutoff = v) }),
  );
  const knobRow = el('div', 'knob-row');
  knobRow.append(
    knob({ label: translate('Pre-Drv'), param: 'aFilterPreDrive', value: a.preDrive, range: unipolar, default: 16, onChange: (v) => (a.preDrive = v) }),
    knob({ label: translate('Reso'), param: 'aFilterReso', value: a.reso, range: unipolar, default: 0, onChange: (v) => (a.reso = v) }),
    knob({ label: translate('ENV 2'), param: 'aFilterEnvAmt', value: a.envAmt, range: bipolar, default: 0, onChange: (v) => (a.envAmt = v) }),
    knob({ label: translate('LFO 2'), param: 'aFilterLfoAmt', value: a.lfoAmt, range: bipolar, default: 0, onChange: (v) => (a.lfoAmt = v) }),
  );
  panel.append(head.row, models, cutoffRow, knobRow);
  return panel;
}

export function FilterSection(record: SynthParams): HTMLElement {
  const group = SectionGroup('VCF', 'vcf-group');
  const tabs = el('div', 'env-tabs vcf-tabs');
  const panels: Record<string, HTMLElement> = {
    digital: digitalPanel(record),
    analog: analogPanel(record.afilter),
  };
  for (const [key, label] of [['digital', translatable('Digital')], ['analog', translatable('Analog')]]) {
    const tab = el('button', 'env-tab', translate(label));
    tab.type = 'button';
    tab.dataset.key = key;
    tab.addEventListener('click', () => {
      tabs.querySelectorAll('.env-tab').forEach((t) => t.classList.toggle('active', t === tab));
      for (const [k, panel] of Object.entries(panels)) panel.hidden = k !== key;
    });
    tabs.append(tab);
  }
  tabs.querySelector('.env-tab')!.classList.add('active');
  panels.analog.hidden = true;
  group.body.append(tabs, panels.digital, panels.analog);
  return group.el;
}
