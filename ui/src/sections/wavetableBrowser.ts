// The wavetable browser: lists the catalog by group and auditions a table on the oscillator until the
// user applies it or cancels, which puts back the source from before the dialog.
import { errorText, invokeCommand } from '../bridge/commands';
import { translate } from '../i18n/translate';
import { openModal } from '../dialogs/modal';
import { setHelp } from '../shell/helpBubbles';
import { showStatus } from '../shell/status';
import { noteChange } from '../store/history';
import { getWorkingPatch, setWorkingPatch } from '../store/patchStore';
import type { SynthParams } from '../store/synthParams';
import { el } from '../widgets/dom';
import { LedButton } from '../widgets/frames';

export interface WavetableEntry {
  index: number;
  name: string;
}

export interface WavetableGroup {
  name: string;
  entries: WavetableEntry[];
}

export type SourceCallback = (source: string, name: string) => void;

function takeAnswer(record: SynthParams): void {
  setWorkingPatch(record);
  noteChange();
}

export function openWavetableBrowser(osc: number, tell: SourceCallback): void {
  const before = getWorkingPatch()?.oscs?.[osc - 1];
  const remembered = before
    ? { source: String(before.source ?? ''), name: typeof before.wtName === 'string' ? before.wtName : '' }
    : null;
  let applied = false;
  let auditioned: WavetableEntry | null = null;

  const modal = openModal(translate('Wavetables \u2014 OSC {n}', { n: osc }), () => {
    if (applied || !remembered) return;
    invokeCommand<SynthParams>('set_text_param', { name: `osc${osc}Source`, value: remembered.source })
      .then(takeAnswer)
      .catch(() => {});
    tell(remembered.source, remembered.name);
    showStatus(translate('Cancelled'));
  });
  modal.el.querySelector('.modal')!.classList.add('wt-browser');
  const split = el('div', 'wt-split');
  const families = el('div', 'wt-families');
  const items = el('div', 'wt-items');
  split.append(families, items);
  const foot = el('div', 'modal-foot');
  const cancel = LedButton(translate('Cancel'), 'red');
  const apply = LedButton(translate('Apply'), 'cyan', 'primary');
  foot.append(cancel, apply);
  modal.body.append(split, foot);
  cancel.addEventListener('click', () => modal.close());
  apply.addEventListener('click', () => {
    applied = true;
    if (auditioned) showStatus(translate('OSC {n} \u2192 {name}', { n: osc, name: auditioned.name }));
    modal.dismiss();
  });

  function listEntries(group: WavetableGroup): void {
    items.replaceChildren(
      ...group.entries.map((entry) => {
        const item = el('button', 'wt-item', entry.name);
        item.type = 'button';
        setHelp(item, entry.name);
        item.dataset.index = String(entry.index);
        item.classList.toggle('selected', auditioned?.index === entry.index);
        item.addEventListener('click', () => void audition(entry));
        return item;
      }),
    );
  }
  async function audition(entry: WavetableEntry): Promise<void> {
    let answer: SynthParams;
    try {
      answer = await invokeCommand<SynthParams>('load_wavetable', { osc, index: entry.index });
    } catch (e) {
      showStatus(errorText(e));
      return;
    }
    takeAnswer(answer);
    auditioned = entry;
    items.querySelectorAll<HTMLElement>('.wt-item').forEach((item) => item.classList.toggle('selected', item.dataset.index === String(entry.index)));
    tell(`wt:${entry.index}`, entry.name);
    showStatus(translate('OSC {n} \u2192 {name} (auditioning)', { n: osc, name: entry.name }));
  }

  invokeCommand<WavetableGroup[]>('list_wavetables')
    .then((groups) => {
      const list = Array.isArray(groups) ? groups : [];
      const buttons = list.map((group) => {
        const button = el('button', 'wt-fam', `${group.name} (${group.entries.length})`);
        button.type = 'button';
        button.addEventListener('click', () => {
          buttons.forEach((b) => b.classList.toggle('selected', b === button));
          listEntries(group);
        });
        return button;
      });
      families.replaceChildren(...buttons);
      if (buttons.length) {
        buttons[0].classList.add('selected');
        listEntries(list[0]);
      }
    })
    .catch((e) => showStatus(errorText(e)));
}

// Names of the wavetables the oscillators play, by catalog index, for sources that name none.
export async function wavetableNames(): Promise<Map<number, string>> {
  const groups = await invokeCommand<WavetableGroup[]>('list_wavetables');
  const names = new Map<number, string>();
  for (const group of Array.isArray(groups) ? groups : []) for (const entry of group.entries) names.set(entry.index, entry.name);
  return names;
}
