// The divider between the keyboard and the bottom row: dragging shares the height between the two areas.
import { translate } from '../i18n/translate';
import { followPointer } from '../widgets/pointerDrag';
import { setHelp } from '../shell/helpBubbles';
import { isTextEntry } from '../store/undo';
import { readSetting, writeSetting } from '../store/settings';
import { el } from '../widgets/dom';
import { zoomFactor } from './pointer';

export interface SplitDivider {
  el: HTMLElement;
  restore(): void;
  reset(): void;
  // Applies the remembered height again when an element above the bottom row changes size.
  follow(element: HTMLElement): void;
}

export function buildSplitDivider(main: HTMLElement, top: HTMLElement, bottom: HTMLElement): SplitDivider {
  const divider = el('div', 'split-divider');
  divider.append(el('div', 'split-grip'));
  divider.setAttribute('role', 'separator');
  divider.setAttribute('aria-orientation', 'horizontal');
  setHelp(divider, translate('Drag to resize (double-click to reset, Tab to swap top and bottom)'));
  let remembered: number | null = null;
  let selfResize = false;

  function room(): number {
    const z = zoomFactor();
    const style = getComputedStyle(main);
    const children = [...main.children] as HTMLElement[];
    let r = (main.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom)) / z;
    for (const child of children) if (child !== top && child !== bottom) r -= child.offsetHeight / z;
    r -= (children.length - 1) * (parseFloat(style.rowGap) || 0) / z;
    return r;
  }

  function setHeight(h: number): number {
    const applied = Math.max(0, Math.min(Math.floor(Math.max(0, room())), Math.round(h)));
    bottom.style.height = `${applied}px`;
    bottom.style.flex = '0 0 auto';
    top.style.minHeight = '0';
    divider.setAttribute('aria-valuenow', String(applied));
    selfResize = true;
    window.dispatchEvent(new Event('resize'));
    selfResize = false;
    return applied;
  }

  function store(applied: number): void {
    remembered = applied;
    writeSetting('splitHeight', applied);
    writeSetting('splitTouched', 1);
  }

  divider.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    event.preventDefault();
    divider.classList.add('dragging');
    main.classList.add('split-dragging');
    const z = zoomFactor();
    const startHeight = bottom.getBoundingClientRect().height / z;
    const startY = event.clientY;
    let last = startHeight;
    followPointer(
      divider,
      event,
      (move) => (last = setHeight(startHeight + (startY - move.clientY) / z)),
      () => {
        divider.classList.remove('dragging');
        main.classList.remove('split-dragging');
        store(last);
      },
    );
  });

  function reset(): void {
    bottom.style.height = '';
    bottom.style.flex = '';
    top.style.minHeight = '';
    divider.removeAttribute('aria-valuenow');
    remembered = null;
    writeSetting('splitHeight', -1);
    writeSetting('splitTouched', 0);
    window.dispatchEvent(new Event('resize'));
  }
  divider.addEventListener('dblclick', reset);

  window.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab' || event.ctrlKey || event.altKey || event.shiftKey || event.metaKey) return;
    if (document.querySelector('.modal-overlay, .busy-overlay')) return;
    const focus = document.activeElement;
    if (isTextEntry(focus) || focus instanceof HTMLSelectElement) return;
    event.preventDefault();
    const r = room();
    const current = bottom.getBoundingClientRect().height / zoomFactor();
    store(setHeight(current < r / 2 ? r : 0));
  });

  window.addEventListener('resize', () => {
    if (!selfResize && remembered !== null) setHeight(remembered);
  });

  let framePending = false;
  const observer = new ResizeObserver(() => {
    if (framePending || remembered === null) return;
    framePending = true;
    requestAnimationFrame(() => {
      framePending = false;
      if (remembered !== null) setHeight(remembered);
    });
  });

  return {
    el: divider,
    reset,
    follow: (element) => observer.observe(element),
    restore() {
      const height = readSetting<unknown>('splitHeight', -1);
      const touched = readSetting<unknown>('splitTouched', 0);
      if (typeof height !== 'number') return;
      if (height > 0 || (height === 0 && touched === 1)) {
        remembered = height;
        setHeight(height);
      }
    },
  };
}
