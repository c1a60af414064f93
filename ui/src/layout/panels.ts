// Sections arranged in columns the user drags about; columns flow left to right and settle under each other.
import { translate } from '../i18n/translate';
import { followPointer } from '../widgets/pointerDrag';
import { setHelp } from '../shell/helpBubbles';
import { readSetting, writeSetting } from '../store/settings';
import { dispatchResize, el } from '../widgets/dom';
import { mergeArrangement, packColumns, sectionWidth, type Arrangement } from './arrangement';
import { elementScale, onDoublePress } from './pointer';

interface Area {
  element: HTMLElement;
  defaults: Arrangement;
  storageKey: string;
  sections: Map<string, HTMLElement>;
  observer: ResizeObserver | null;
  packPending: boolean;
}

const areas = new Map<HTMLElement, Area>();

export function registeredAreas(): Area[] {
  return [...areas.values()];
}

export function layoutSections(
  element: HTMLElement,
  sections: [string, HTMLElement][],
  defaults: Arrangement,
  storageKey: string,
): void {
  const previous = areas.get(element);
  previous?.observer?.disconnect();
  const area: Area = { element, defaults, storageKey, sections: new Map(sections), observer: null, packPending: false };
  areas.set(element, area);
  for (const [key, section] of sections) {
    section.dataset.groupKey = key;
    if (!section.querySelector(':scope > .group-drag')) section.prepend(dragHandle(area, key, section));
  }
  const stored = readSetting<unknown>(storageKey, []);
  arrange(area, mergeArrangement(stored, [...area.sections.keys()], defaults));
  if (!previous) window.addEventListener('resize', () => schedulePack(area));
}

// One section built again takes the old one's place in its column; the columns pack again when its height changes.
export function replaceSection(element: HTMLElement, key: string, section: HTMLElement): boolean {
  const area = areas.get(element);
  const old = area?.sections.get(key);
  if (!area || !old?.parentElement) return false;
  section.dataset.groupKey = key;
  if (!section.querySelector(':scope > .group-drag')) section.prepend(dragHandle(area, key, section));
  area.sections.set(key, section);
  old.replaceWith(section);
  return true;
}

export function resetArea(element: HTMLElement): void {
  const area = areas.get(element);
  if (!area) return;
  writeSetting(area.storageKey, []);
  arrange(area, mergeArrangement([], [...area.sections.keys()], area.defaults));
}

function currentArrangement(area: Area): Arrangement {
  return [...area.element.querySelectorAll<HTMLElement>(':scope > .panel-col')].map((column) =>
    [...column.querySelectorAll<HTMLElement>(':scope > [data-group-key]')].map((s) => s.dataset.groupKey!),
  );
}

function arrange(area: Area, arrangement: Arrangement): void {
  area.observer?.disconnect();
  const columns = arrangement
    .map((keys) => keys.map((key) => area.sections.get(key)).filter((s): s is HTMLElement => !!s))
    .filter((sections) => sections.length > 0)
    .map((sections) => {
      const column = el('div', 'panel-col');
      column.append(...sections);
      const widths = sections.map((s) => sectionWidth(s.dataset.groupKey!));
      column.dataset.basis = String(Math.max(...widths.map((w) => w.basis)));
      column.dataset.min = String(Math.max(...widths.map((w) => w.min)));
      column.dataset.colKeys = sections.map((s) => s.dataset.groupKey).join(' ');
      return column;
    });
  area.element.replaceChildren(...columns, el('div', 'pack-spacer'));
  area.observer = new ResizeObserver(() => schedulePack(area));
  columns.forEach((column) => area.observer!.observe(column));
  area.observer.observe(area.element);
  pack(area);
}

function schedulePack(area: Area): void {
  if (area.packPending) return;
  area.packPending = true;
  requestAnimationFrame(() => {
    area.packPending = false;
    if (area.element.isConnected) pack(area);
  });
}

// A column's place across depends only on the area's width; its height, read once its width is set,
// decides only how far down the columns after it go. Until an area is first packed its columns are not
// drawn (layout.css), so the width is read without laying out every section at a width it will not keep.
function pack(area: Area): void {
  const style = getComputedStyle(area.element);
  const width = area.element.clientWidth - parseFloat(style.paddingLeft || '0') - parseFloat(style.paddingRight || '0');
  if (width <= 0) return;
  const gap = parseFloat(style.columnGap) || 8;
  const columns = [...area.element.querySelectorAll<HTMLElement>(':scope > .panel-col')];
  const widths = columns.map((c) => ({ basis: Number(c.dataset.basis), min: Number(c.dataset.min), height: 0 }));
  const across = packColumns(widths, width, gap).placed;
  const left = parseFloat(style.paddingLeft || '0');
  const top = parseFloat(style.paddingTop || '0');
  const place = (element: HTMLElement, property: 'left' | 'top' | 'width', px: number) => {
    const value = `${px}px`;
    if (element.style[property] !== value) element.style[property] = value;
  };
  columns.forEach((column, i) => {
    place(column, 'left', left + across[i].x);
    place(column, 'width', across[i].width);
  });
  area.element.classList.add('packed');
  const { placed, bottom } = packColumns(columns.map((c, i) => ({ ...widths[i], height: c.offsetHeight })), width, gap);
  columns.forEach((column, i) => place(column, 'top', top + placed[i].top));
  const spacer = area.element.querySelector<HTMLElement>(':scope > .pack-spacer');
  if (spacer) place(spacer, 'top', top + bottom);
}

// Packs every area on the page at once, so that the first picture shows the columns in their places.
export function packAreas(): void {
  for (const area of areas.values()) if (area.element.isConnected) pack(area);
}

type Side = 'left' | 'right' | 'above' | 'below';
interface DropTarget {
  section: HTMLElement;
  side: Side;
}

function findTarget(area: Area, dragged: HTMLElement, home: DOMRect, x: number, y: number): DropTarget | null {
  if (x >= home.left && x <= home.right && y >= home.top && y <= home.bottom) return null;
  const others = [...area.sections.values()].filter((s) => s !== dragged && s.isConnected);
  if (!others.length) return null;
  for (const section of others) {
    const r = section.getBoundingClientRect();
    if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
    const edge = Math.min(48, r.width / 4);
    if (x <= r.left + edge) return { section, side: 'left' };
    if (x >= r.right - edge) return { section, side: 'right' };
    return { section, side: y < r.top + r.height / 2 ? 'above' : 'below' };
  }
  for (const column of area.element.querySelectorAll<HTMLElement>(':scope > .panel-col')) {
    const inColumn = [...column.querySelectorAll<HTMLElement>(':scope > [data-group-key]')].filter((s) => s !== dragged);
    if (!inColumn.length) continue;
    const r = column.getBoundingClientRect();
    if (x < r.left || x > r.right) continue;
    const first = inColumn[0];
    if (y < first.getBoundingClientRect().top) return { section: first, side: 'above' };
    return { section: inColumn[inColumn.length - 1], side: 'below' };
  }
  let best: DropTarget | null = null;
  let bestDistance = Infinity;
  for (const section of others) {
    const r = section.getBoundingClientRect();
    const dx = Math.max(r.left - x, 0, x - r.right);
    const dy = Math.max(r.top - y, 0, y - r.bottom);
    const distance = Math.hypot(dx, dy);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = { section, side: x < r.left + r.width / 2 ? 'left' : 'right' };
    }
  }
  return best;
}

function showDropMark(mark: HTMLElement, target: DropTarget | null): void {
  if (!target) {
    mark.remove();
    return;
  }
  const r = target.section.getBoundingClientRect();
  const column = target.section.parentElement!.getBoundingClientRect();
  Object.assign(mark.style, { position: 'fixed' });
  if (target.side === 'above' || target.side === 'below') {
    const y = target.side === 'above' ? r.top - 4 : r.bottom;
    Object.assign(mark.style, { left: `${r.left}px`, top: `${y}px`, width: `${r.width}px`, height: '4px' });
  } else {
    const x = target.side === 'left' ? column.left - 4 : column.right;
    Object.assign(mark.style, { left: `${x}px`, top: `${column.top}px`, width: '4px', height: `${column.height}px` });
  }
  if (!mark.isConnected) document.body.append(mark);
}

function moveSection(arrangement: Arrangement, key: string, target: DropTarget): Arrangement {
  const targetKey = target.section.dataset.groupKey!;
  const columns = arrangement.map((column) => column.filter((k) => k !== key));
  const c = columns.findIndex((column) => column.includes(targetKey));
  if (target.side === 'above' || target.side === 'below') {
    const at = columns[c].indexOf(targetKey) + (target.side === 'below' ? 1 : 0);
    columns[c].splice(at, 0, key);
  } else {
    columns.splice(target.side === 'right' ? c + 1 : c, 0, [key]);
  }
  return columns.filter((column) => column.length > 0);
}

function dragHandle(area: Area, key: string, section: HTMLElement): HTMLElement {
  const handle = el('div', 'group-drag');
  handle.append(el('div', 'group-drag-grip'));
  handle.setAttribute('role', 'button');
  handle.setAttribute('aria-label', translate('Drag to move this panel'));
  setHelp(handle, translate('Drag to move this panel \u2014 double-click to put the layout back'));
  handle.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const startX = event.clientX;
    const startY = event.clientY;
    const home = section.getBoundingClientRect();
    const column = section.parentElement as HTMLElement;
    const mark = el('div', 'drop-mark');
    let dragging = false;
    let target: DropTarget | null = null;
    const onMove = (move: PointerEvent) => {
      const dx = move.clientX - startX;
      const dy = move.clientY - startY;
      if (!dragging) {
        if (Math.abs(dx) < 4 && Math.abs(dy) < 4) return;
        dragging = true;
        section.classList.add('group-dragging');
        document.body.classList.add('panel-dragging');
        column.classList.add('col-raised');
      }
      const scale = elementScale(section) || 1;
      section.style.transform = `translate(${dx / scale}px, ${dy / scale}px)`;
      target = findTarget(area, section, home, move.clientX, move.clientY);
      showDropMark(mark, target);
    };
    const onEnd = () => {
      mark.remove();
      section.classList.remove('group-dragging');
      document.body.classList.remove('panel-dragging');
      column.classList.remove('col-raised');
      section.style.transform = '';
      if (!dragging) return;
      if (target) {
        const next = moveSection(currentArrangement(area), key, target);
        writeSetting(area.storageKey, next);
        arrange(area, next);
      }
      dispatchResize();
    };
    followPointer(handle, event, onMove, onEnd);
  });
  onDoublePress(handle, () => {
    resetArea(area.element);
    dispatchResize();
  });
  return handle;
}
