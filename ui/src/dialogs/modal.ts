// The frame every dialog uses, and the yes/no confirmation built on it.
import { translate } from '../i18n/translate';
import { followPointer } from '../widgets/pointerDrag';
import { LedButton } from '../widgets/frames';
import { clamp, el } from '../widgets/dom';
import { elementScale, onDoublePress } from '../layout/pointer';

export interface Modal {
  el: HTMLElement;
  body: HTMLElement;
  close(): void;
  dismiss(): void;
}

const interactive = 'button, input, select, textarea, a';

export function openModal(title: string, onCancel?: () => void): Modal {
  const overlay = el('div', 'modal-overlay');
  const dialog = el('div', 'modal');
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-modal', 'true');
  const head = el('div', 'modal-head');
  const heading = el('div', 'modal-title', title);
  const closeButton = el('button', 'btn small modal-x', '\u2715');
  closeButton.type = 'button';
  closeButton.setAttribute('aria-label', translate('Close'));
  head.append(heading, closeButton);
  const body = el('div', 'modal-body');
  dialog.append(head, body);
  overlay.append(dialog);

  let open = true;
  const remove = () => {
    if (!open) return;
    open = false;
    overlay.remove();
    window.removeEventListener('keydown', onKey, true);
    window.removeEventListener('resize', keepInside);
  };
  const close = () => {
    if (!open) return;
    remove();
    onCancel?.();
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    const overlays = document.querySelectorAll('.modal-overlay');
    // An open context menu takes the first Escape itself.
    if (overlays[overlays.length - 1] !== overlay || document.querySelector('.ctx-menu')) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    close();
  };
  window.addEventListener('keydown', onKey, true);
  closeButton.addEventListener('click', close);
  overlay.addEventListener('pointerdown', (event) => {
    if (event.target === overlay) close();
  });

  // Moving: the dialog leaves the centred layout and follows the pointer, held inside the window.
  let detached = false;
  function place(left: number, top: number): void {
    const scale = elementScale(dialog) || 1;
    const width = dialog.getBoundingClientRect().width;
    const maxTop = Math.max(0, window.innerHeight * 0.9 - 160);
    const x = clamp(left, 0, Math.max(0, window.innerWidth - width));
    const y = clamp(top, 0, maxTop);
    dialog.style.left = `${x / scale}px`;
    dialog.style.top = `${y / scale}px`;
    dialog.style.maxHeight = `${Math.max(160, window.innerHeight * 0.9 - y) / scale}px`;
  }
  function keepInside(): void {
    if (!detached) return;
    const r = dialog.getBoundingClientRect();
    place(r.left, r.top);
  }
  window.addEventListener('resize', keepInside);
  head.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || (event.target as Element).closest(interactive)) return;
    const r = dialog.getBoundingClientRect();
    if (!detached) {
      detached = true;
      const scale = elementScale(dialog) || 1;
      dialog.classList.add('detached');
      Object.assign(dialog.style, { position: 'fixed', margin: '0', width: `${r.width / scale}px` });
      place(r.left, r.top);
    }
    const offsetX = event.clientX - r.left;
    const offsetY = event.clientY - r.top;
    followPointer(head, event, (move) => place(move.clientX - offsetX, move.clientY - offsetY));
  });
  onDoublePress(head, (event) => {
    if ((event.target as Element).closest(interactive)) return;
    detached = false;
    dialog.classList.remove('detached');
    for (const p of ['position', 'margin', 'width', 'left', 'top', 'maxHeight'] as const) dialog.style[p] = '';
  });

  document.body.append(overlay);
  return { el: overlay, body, close, dismiss: remove };
}

export function confirmDialog(title: string, text: string, confirmLabel: string): Promise<boolean> {
  return new Promise((resolve) => {
    let answered = false;
    const answer = (value: boolean) => {
      if (answered) return;
      answered = true;
      modal.dismiss();
      resolve(value);
    };
    const modal = openModal(title, () => answer(false));
    modal.el.querySelector('.modal')!.classList.add('modal-confirm');
    const paragraph = el('p', 'confirm-text', text);
    const foot = el('div', 'modal-foot reg-foot');
    const cancel = LedButton(translate('Cancel'), 'green');
    const confirm = LedButton(confirmLabel, 'red', 'primary');
    cancel.addEventListener('click', () => answer(false));
    confirm.addEventListener('click', () => answer(true));
    foot.append(cancel, confirm);
    modal.body.append(paragraph, foot);
    confirm.focus();
  });
}

// A one-field dialog in place of the web view's own prompt; answers the text, or null when cancelled.
export function askTextDialog(title: string, caption: string, value: string, confirmLabel: string): Promise<string | null> {
  return new Promise((resolve) => {
    const modal = openModal(title, () => resolve(null));
    modal.el.querySelector('.modal')!.classList.add('modal-ask');
    const input = el('input', 'setting-input pb-ask');
    input.value = value;
    const cancel = LedButton(translate('Cancel'), 'red');
    const confirm = LedButton(confirmLabel, 'cyan', 'primary');
    cancel.addEventListener('click', () => { modal.dismiss(); resolve(null); });
    confirm.addEventListener('click', () => { modal.dismiss(); resolve(input.value); });
    input.addEventListener('keydown', (event) => { if (event.key === 'Enter') confirm.click(); });
    const label = el('label', 'sp-field');
    label.append(el('span', 'sp-caption', caption), input);
    const foot = el('div', 'modal-foot');
    foot.append(cancel, confirm);
    modal.body.append(label, foot);
    input.select();
    input.focus();
  });
}
