// The rows of the patch list in view. Each place in view keeps its element and is filled anew with the
// entry that stands there, so a keystroke or a scroll changes a few texts instead of building rows
// (new elements cost a style pass, a layout and their listeners each time).
import { translate } from '../i18n/translate';
import { el, setText } from '../widgets/dom';
import { patchId, type LibraryEntry } from './library';

export interface RowMarks {
  favourite: boolean;
  selected: boolean;
  ticked: boolean;
}

interface Row {
  el: HTMLElement;
  star: HTMLButtonElement;
  texts: HTMLElement[];
  actions: HTMLElement;
  // Which buttons the actions cell holds: none, copy only, or move and delete.
  kind: '' | 'copy' | 'owned';
  entry: LibraryEntry | null;
}

export const three = (n: number) => String(n).padStart(3, '0');
const textsOf = (e: LibraryEntry) => [three(e.slot + 1), e.name, e.category, e.designer, e.mood];

function actionButton(className: string, label: string, title: string): HTMLButtonElement {
  const button = el('button', `pb-act ${className}`, label);
  button.type = 'button';
  button.title = title;
  return button;
}

export class PatchRows {
  private readonly rows: Row[] = [];
  private readonly byElement = new WeakMap<Element, Row>();

  constructor(private readonly container: HTMLElement, private readonly marksOf: (entry: LibraryEntry) => RowMarks) {}

  // The entry of the row that holds the element (an event's target), if any.
  entryAt(target: EventTarget | null): LibraryEntry | null {
    const row = target instanceof Element ? target.closest('.pb-row') : null;
    return (row && this.byElement.get(row)?.entry) || null;
  }

  rowOf(entry: LibraryEntry): HTMLElement | null {
    return this.rows.find((r) => r.entry === entry)?.el ?? null;
  }

  // Shows these entries in order, one row each.
  show(entries: readonly LibraryEntry[]): void {
    // A focused row follows its entry to the place it now has; it lets go when its entry leaves the view.
    const focus = document.activeElement;
    const focused = focus && this.container.contains(focus) ? this.entryAt(focus) : null;
    while (this.rows.length > entries.length) this.rows.pop()!.el.remove();
    const added: HTMLElement[] = [];
    for (let i = 0; i < entries.length; i++) {
      if (!this.rows[i]) {
        this.rows[i] = this.make();
        added.push(this.rows[i].el);
      }
      this.fill(this.rows[i], entries[i]);
    }
    if (added.length) this.container.append(...added);
    if (!focused || this.entryAt(focus) === focused) return;
    const now = this.rowOf(focused);
    if (now) now.focus({ preventScroll: true });
    else (focus as HTMLElement).blur();
  }

  private make(): Row {
    const row = el('div', 'pb-row');
    row.tabIndex = 0;
    const star = el('button', 'pb-star', '☆');
    star.type = 'button';
    star.title = translate('Favourite');
    const texts = ['pb-num', 'pb-name', 'pb-cat', 'pb-designer', 'pb-mood'].map((c) => el('span', c));
    const actions = el('div', 'pb-actions');
    row.append(star, ...texts, actions);
    const made: Row = { el: row, star, texts, actions, kind: '', entry: null };
    this.byElement.set(row, made);
    return made;
  }

  // Writes only what differs from what the row shows.
  private fill(row: Row, entry: LibraryEntry): void {
    const marks = this.marksOf(entry);
    row.el.classList.toggle('selected', marks.selected);
    row.el.classList.toggle('ticked', marks.ticked);
    row.star.classList.toggle('on', marks.favourite);
    setText(row.star, marks.favourite ? '★' : '☆');
    if (row.entry === entry) return;
    row.entry = entry;
    row.el.dataset.id = patchId(entry);
    row.el.title = `${entry.name} — ${entry.bank}`;
    textsOf(entry).forEach((text, i) => setText(row.texts[i], text));
    const kind = !entry.path ? '' : entry.owned ? 'owned' : 'copy';
    if (kind === row.kind) return;
    row.kind = kind;
    const buttons = kind === 'owned'
      ? [actionButton('pb-move', '⇄', translate('Move to another category')), actionButton('pb-delete', '✕', translate('Delete this patch'))]
      : kind === 'copy' ? [actionButton('pb-move', '⇄', translate('Copy to my patches, in a category'))] : [];
    row.actions.replaceChildren(...buttons);
  }
}
