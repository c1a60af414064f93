// Function keys of the title bar's buttons: one table, one dispatcher for the whole window.
import { isTextEntry } from '../store/undo';
import { el } from '../widgets/dom';
import { helpText, setHelp } from './helpBubbles';

export interface Shortcut {
  key: string;
  label: string;
  action: () => void;
}

export const shortcutTable: Shortcut[] = [];

export function registerShortcut(button: HTMLElement, key: string, label: string, action: () => void): void {
  shortcutTable.push({ key, label, action });
  const current = helpText(button) || label;
  setHelp(button, current.includes(`(${key})`) ? current : `${current} (${key})`);
  button.dataset.shortcut = key;
  if (!button.querySelector('.tb-key')) button.append(el('span', 'tb-key', key));
}

// Dialogs, the busy overlay and typing all hold the function keys back.
export function shortcutFor(event: KeyboardEvent, doc: Document = document): Shortcut | null {
  if (event.ctrlKey || event.altKey || event.shiftKey || event.metaKey) return null;
  const entry = shortcutTable.find((s) => s.key === event.key);
  if (!entry) return null;
  if (doc.querySelector('.modal-overlay, .busy-overlay')) return null;
  if (isTextEntry(doc.activeElement)) return null;
  return entry;
}

export function installShortcutKeys(): void {
  window.addEventListener('keydown', (event) => {
    const entry = shortcutFor(event);
    if (!entry) return;
    event.preventDefault();
    entry.action();
  });
}
