// Small pieces the sound-editing sections share: number reading, drop-down lists and captioned fields.
import { setHelp } from '../shell/helpBubbles';
import { showsValue } from '../layout/sectionInputs';
import { el } from '../widgets/dom';

export const num = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

type Choices = readonly (readonly [string, string])[];

// A long list built once is copied for every list that shows the same choices (the matrix's 83 destinations).
const builtLists = new WeakMap<Choices, HTMLSelectElement>();

function optionsOf(options: Choices): HTMLSelectElement {
  let built = builtLists.get(options);
  if (!built) {
    built = el('select');
    for (const [v, label] of options) {
      const option = el('option', '', label);
      option.value = v;
      built.append(option);
    }
    builtLists.set(options, built);
  }
  return built.cloneNode(true) as HTMLSelectElement;
}

export function choiceList(className: string, options: Choices, value: string, hint?: string): HTMLSelectElement {
  const list = optionsOf(options);
  list.className = className ? `setting-select ${className}` : 'setting-select';
  // The back end keeps some words lower-cased; a value outside the list marks nothing, so the first entry shows.
  const choose = (word: string) => {
    const found = options.find(([v]) => v === word) ?? options.find(([v]) => v.toLowerCase() === word.toLowerCase());
    list.value = found ? found[0] : (options[0]?.[0] ?? '');
  };
  choose(value);
  showsValue(value, (next) => choose(next as string));
  if (hint) setHelp(list, hint);
  return list;
}

// A caption above its control.
export function field(caption: string, control: HTMLElement, className = ''): HTMLElement {
  const box = el('div', className ? `field ${className}` : 'field');
  box.append(el('span', 'field-label', caption), control);
  return box;
}
