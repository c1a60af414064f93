// One context menu at a time, opened at the pointer and held inside the window.
import { currentZoom } from '../shell/zoom';
import { el } from '../widgets/dom';

export interface MenuItem {
  label: string;
  action?: () => void;
  danger?: boolean;
  hint?: string;
}

let openMenu: { close(): void } | null = null;

export const contextMenuOpen = () => openMenu !== null;

export function ContextMenu(x: number, y: number, items: readonly MenuItem[]): void {
  openMenu?.close();
  const menu = el('div', 'ctx-menu');
  for (const item of items) {
    const button = el('button', item.danger ? 'ctx-item danger' : 'ctx-item', item.label);
    button.type = 'button';
    if (!item.action) {
      button.disabled = true;
      if (item.hint) button.title = item.hint;
    } else button.addEventListener('click', () => { close(); item.action!(); });
    menu.append(button);
  }
  const zoom = currentZoom() || 1;
  document.body.append(menu);
  const r = menu.getBoundingClientRect();
  const left = Math.max(0, Math.min(x, window.innerWidth - r.width - 4));
  const top = Math.max(0, Math.min(y, window.innerHeight - r.height - 4));
  menu.style.left = `${left / zoom}px`;
  menu.style.top = `${top / zoom}px`;
  const outside = (event: Event) => { if (!menu.contains(event.target as Node)) close(); };
  const key = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopImmediatePropagation();
    close();
  };
  function close(): void {
    menu.remove();
    window.removeEventListener('pointerdown', outside, true);
    window.removeEventListener('keydown', key, true);
    window.removeEventListener('wheel', close, true);
    if (openMenu === handle) openMenu = null;
  }
  const handle = { close };
  openMenu = handle;
  window.addEventListener('pointerdown', outside, true);
  window.addEventListener('keydown', key, true);
  window.addEventListener('wheel', close, true);
}
