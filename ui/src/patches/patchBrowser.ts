// The patch library: folders, search and sort, a list that draws only the rows in view, preview at a click.
import { errorText, invokeCommand } from '../bridge/commands';
import { busyOverlay } from '../dialogs/busyOverlay';
import { askTextDialog, confirmDialog, openModal } from '../dialogs/modal';
import { fitColumns, fontOf, widestText, type ColumnNeed } from './columnFit';
import { isSingular, translate } from '../i18n/translate';
import { showStatus } from '../shell/status';
import { changeCount, noteChange, replaceWorkingPatch, showPatch } from '../store/history';
import { completePerformanceRoutes, getWorkingPatch, setWorkingPatch } from '../store/patchStore';
import { readSetting, writeSetting } from '../store/settings';
import { copyRecord, isRecord, sameRecord, type ModRoute, type SynthParams } from '../store/synthParams';
import { el, setStyle, setText } from '../widgets/dom';
import { LedButton } from '../widgets/frames';
import { ContextMenu, contextMenuOpen } from './contextMenu';
import { patchComplexity } from './complexity';
import { PatchRows, three } from './patchRows';
import { dropCategory, folderExport, folderItems, folderKey, patchCategories, patchId, shownEntries, toEntries, unchangedList,
  type LibraryEntry, type SortKey } from './library';
import { readLoadedPatch, writeLoadedPatch } from './savePatchDialog';

const rowHeight = 26;
const defaultColumns = [22, 46, 84, 54, 58];

export interface ExportRequest { name: string; paths: string[]; factory: boolean }
let exportHandlers: { exportBank?: (r: ExportRequest) => void; importBank?: () => void } = {};
export function setSoundbankHandlers(handlers: typeof exportHandlers): void {
  exportHandlers = handlers;
}

// The list the browser last read, and the widths of its longest texts: a browser opened again on the
// same library sorts, indexes and measures nothing anew.
let lastList: LibraryEntry[] = [];
let lastWidths: { for: LibraryEntry[]; font: string; texts: number[] } | null = null;
let running: Promise<LibraryEntry[]> | null = null;
// `orRunning`: a read already on its way will do (it began moments ago, before any change the page made).
function readList(orRunning = false): Promise<LibraryEntry[]> {
  if (orRunning && running) return running;
  const read = invokeCommand('list_tampatches').then((answer) => (lastList = unchangedList(lastList, toEntries(answer))));
  running = read;
  const settled = () => {
    if (running === read) running = null;
  };
  read.then(settled, settled);
  return read;
}

// Read once the page is idle after its start, so that even the first opening shows the list at once.
export function readPatchListAhead(): void {
  if (!lastList.length && !running) readList().catch(() => {});
}

export let browserRefreshHook: ((folder: string) => void) | null = null;
export const browserOpen = () => document.querySelector('.modal-patches') !== null;

export function readColumns(): number[] {
  const stored = readSetting<unknown>('patchColumns', null);
  return Array.isArray(stored) && stored.length === 5 && stored.every((n) => typeof n === 'number' && n > 0) ? stored : [...defaultColumns];
}

export async function PatchBrowser(): Promise<void> {
  const openedWith = getWorkingPatch() ? copyRecord(getWorkingPatch()!) : null;
  const openedLoaded = readLoadedPatch();
  // The list read at the last opening is shown at once and the back end's answer replaces it where it
  // differs: reading 2000 patch files takes longer than building the whole dialog. A first opening waits.
  busyOverlay.begin();
  busyOverlay.set(translate('Reading patches'), 0);
  const reading = readList(true).catch(() => (lastList = [])).finally(() => busyOverlay.end());
  let entries = lastList.length ? lastList : await reading;
  const shownFirst = entries;

  const stored = readSetting<unknown>('patchFavorites', []);
  const favourites = new Set<string>(Array.isArray(stored) ? stored.filter((s): s is string => typeof s === 'string') : []);
  let folder = 'All';
  let search = '';
  let sort: SortKey = 'name';
  const ticked = new Set<string>();
  let selected: LibraryEntry | null = null;
  let loads = 0;
  let shown: LibraryEntry[] = [];
  let folderKeys: string[] = [];
  let dragEndedAt = 0;
  const bankInfo = new Map<string, Promise<Record<string, unknown> | null>>();
  const columns = readColumns();

  const modal = openModal(translate('Patch Browser'));
  const dialog = modal.el.querySelector<HTMLElement>('.modal')!;
  dialog.classList.add('modal-patches');
  modal.el.classList.add('pb-overlay');

  // The bar.
  const bar = el('div', 'pb-bar');
  const searchInput = el('input', 'setting-input pb-search');
  searchInput.type = 'search';
  searchInput.placeholder = translate('Search patches…');
  searchInput.setAttribute('aria-label', translate('Search patches…'));
  const sortSelect = el('select', 'setting-select pb-sort');
  const sortChoices: [SortKey, string][] = [['name', translate('Name A–Z')], ['bank', translate('Patch #')],
    ['category', translate('Category')], ['designer', translate('Designer')]];
  for (const [key, label] of sortChoices) sortSelect.append(new Option(label, key));
  const rebuild = LedButton(translate('Rebuild patches'), 'green', 'small pb-rebuild');
  rebuild.title = translate('Rewrite the factory bank. This replaces every factory patch');
  const importButton = LedButton(translate('Import .tam'), 'amber', 'small pb-import');
  importButton.title = translate('Load an encrypted .tam soundbank (a password is required). You can also drop a .tam on the window');
  const exportButton = LedButton(translate('Export .tam'), 'amber', 'small pb-export');
  exportButton.title = translate('Export the selected patches (or the whole folder) as an encrypted .tam bank');
  const count = el('span', 'pb-count');
  bar.append(searchInput, sortSelect, rebuild, importButton, exportButton, count);

  // The columns.
  const columnsBox = el('div', 'pb-columns');
  const folderColumn = el('div', 'pb-folders');
  const listColumn = el('div', 'pb-list');
  const header = el('div', 'pb-header');
  const scroller = el('div', 'pb-scroll');
  const spacer = el('div', 'pb-spacer');
  const rows = el('div', 'pb-rows');
  const empty = el('div', 'pb-empty');
  spacer.append(rows);
  scroller.append(spacer, empty);
  listColumn.append(header, scroller);
  const details = el('div', 'pb-details');
  columnsBox.append(folderColumn, listColumn, details);
  const selectedLine = el('span', 'pb-selected');
  const cancel = LedButton(translate('Cancel'), 'red');
  const apply = LedButton(translate('Apply'), 'cyan', 'primary');
  const foot = el('div', 'modal-foot pb-foot');
  foot.append(selectedLine, cancel, apply);
  modal.body.append(bar, columnsBox, foot);

  const template = () => `${columns[0]}px ${columns[1]}px minmax(104px, 1fr) ${columns[2]}px ${columns[3]}px ${columns[4]}px 76px`;
  const applyColumns = () => {
    header.style.gridTemplateColumns = template();
    rows.style.setProperty('--pb-cols', template());
  };

  // Until the user sets widths of their own, the columns widen to their longest text where the list has room.
  let fitting = columns.every((w, i) => w === defaultColumns[i]);
  let measured: { for: LibraryEntry[]; heads: ColumnNeed[]; texts: number[] } | null = null;
  function fitToText(): void {
    if (!fitting || !listColumn.isConnected) return;
    const cells = header.querySelectorAll('.pb-head-cell');
    if (cells.length < 6) return;
    if (measured?.for !== entries) {
      const head = (i: number) => widestText([cells[i].textContent ?? ''], fontOf(cells[i])) + 4;
      // Header cell of each column (name, number, category, designer, mood) and its longest text. A very long
      // name may still be cut (the row's tooltip and the details show it whole), the short columns not.
      const columnsOf = [[2, 104, 'name'], [1, defaultColumns[1], 'number'], [3, defaultColumns[2], 'category'],
        [4, defaultColumns[3], 'designer'], [5, defaultColumns[4], 'mood']] as const;
      const text = (e: LibraryEntry, c: string) => (c === 'number' ? three(e.slot + 1) : e[c as 'name' | 'category' | 'designer' | 'mood']);
      const font = fontOf(rows);
      const kept = lastWidths?.for === entries && lastWidths.font === font ? lastWidths.texts : null;
      const texts = kept ?? columnsOf.map(([, , c]) => {
        const need = widestText(new Set(entries.map((e) => text(e, c))), font) + 2;
        return c === 'name' ? Math.min(200, need) : need;
      });
      // Widths taken while the typeface is still loading serve this fit only.
      if (!kept) lastWidths = document.fonts.check(font) ? { for: entries, font, texts } : null;
      measured = { for: entries, heads: columnsOf.map(([cell, base]) => ({ base, need: head(cell) })), texts };
    }
    // The list less the row's padding, the star and action columns and the six gaps between the seven.
    const room = listColumn.clientWidth - 4 - columns[0] - 76 - 6 * 4;
    if (room <= 0) return;
    // The headers first, then the texts below them with what room is left.
    const headed = fitColumns(measured.heads, room);
    const fitted = fitColumns(headed.map((base, i) => ({ base, need: Math.max(base, measured!.texts[i]) })), room);
    columns.splice(1, 4, ...fitted.slice(1));
    applyColumns();
  }
  new ResizeObserver(() => fitToText()).observe(listColumn);

  const storeFavourites = () => writeSetting('patchFavorites', [...favourites]);
  function toggleFavourite(entry: LibraryEntry): void {
    const id = patchId(entry);
    if (!favourites.delete(id)) favourites.add(id);
    storeFavourites();
    drawFolders();
    drawList();
    if (selected === entry) showDetails(entry, null);
  }

  function drawSelectedLine(): void {
    const given = getWorkingPatch()?.patchName;
    const name = selected?.name ?? readLoadedPatch()?.name ?? (typeof given === 'string' ? given : '');
    selectedLine.textContent = name ? translate('Selected: {name}', { name }) : translate('No patch selected');
  }

  // Folders.
  function drawFolders(): void {
    fitToText();
    const items = folderItems(entries, favourites);
    folderKeys = items.map((i) => i.key);
    folderColumn.replaceChildren(...items.map((item) => {
      const label = item.key === 'All' ? translate('All patches') : item.key === 'favourites' ? translate('Favourites') : item.label;
      const b = el('button', 'pb-folder', `${label} (${item.count})`);
      b.type = 'button';
      b.dataset.folder = item.key;
      b.classList.toggle('selected', item.key === folder);
      b.classList.toggle('pb-sub', item.key.includes('/'));
      b.classList.toggle('pb-parent', item.parent);
      b.addEventListener('click', () => chooseFolder(item.key));
      b.addEventListener('contextmenu', (event) => {
        event.preventDefault();
        chooseFolder(item.key);
        ContextMenu(event.clientX, event.clientY, [
          { label: translate('Export as soundbank (.tam)…'), action: () => exportFolder(item.key) },
          { label: translate('Import a soundbank (.tam)…'), action: () => exportHandlers.importBank?.() },
        ]);
      });
      return b;
    }));
  }
  function chooseFolder(key: string): void {
    folder = key;
    for (const b of folderColumn.querySelectorAll<HTMLElement>('.pb-folder')) b.classList.toggle('selected', b.dataset.folder === key);
    drawList();
  }

  // The list: the whole height is kept by the spacer, only the rows in view are made.
  function drawHeader(): void {
    const cells: [string, SortKey | null, number | null][] = [['★', null, null], [translate('Name'), 'name', null],
      [translate('Patch #'), 'bank', 1], [translate('Category'), 'category', 2], [translate('Designer'), 'designer', 3], [translate('Mood'), 'mood', 4]];
    const order = [0, 2, 1, 3, 4, 5];
    header.replaceChildren(...order.map((i) => {
      const [label, key, width] = cells[i];
      const cell = el('div', 'pb-head-cell', label);
      cell.title = key ? translate('Sort by {c}', { c: label }) : translate('Favourite');
      if (key) {
        cell.classList.toggle('sorted', key === sort);
        cell.addEventListener('click', () => { sort = key; sortSelect.value = key; drawHeader(); drawList(); });
      }
      if (width !== null) {
        const grip = el('span', 'pb-grip');
        grip.addEventListener('pointerdown', (down) => {
          down.stopPropagation();
          down.preventDefault();
          fitting = false;
          const start = columns[width];
          const move = (e: PointerEvent) => { columns[width] = Math.max(38, Math.round(start + e.clientX - down.clientX)); applyColumns(); };
          const up = () => { window.removeEventListener('pointermove', move); window.removeEventListener('pointerup', up); writeSetting('patchColumns', columns); };
          window.addEventListener('pointermove', move);
          window.addEventListener('pointerup', up);
        });
        grip.addEventListener('click', (e) => e.stopPropagation());
        cell.append(grip);
      }
      return cell;
    }), el('div', 'pb-head-cell'));
    applyColumns();
  }

  let emptyShown = '';
  function drawList(): void {
    shown = shownEntries(entries, favourites, folder, search, sort);
    drawRows();
    setText(count, translate(isSingular(shown.length) ? '{n} patch' : '{n} patches', { n: shown.length }));
    setStyle(spacer, 'height', `${shown.length * rowHeight}px`);
    const emptiness = shown.length ? '' : entries.length ? 'none' : 'no banks';
    if (emptiness === emptyShown) return;
    emptyShown = emptiness;
    empty.replaceChildren();
    if (!shown.length) {
      empty.append(el('div', '', translate('No patch matches.')));
      if (!entries.length) empty.append(el('div', '', translate('No patch banks found.')));
    }
  }

  let drawnFrom = -1;
  let drawnTo = -1;
  const rowView = new PatchRows(rows, (entry) => ({
    favourite: favourites.has(patchId(entry)), selected: entry === selected, ticked: !!entry.path && ticked.has(entry.path),
  }));
  // The scroll place is read before anything is written, so that drawing never waits for a layout;
  // a list that just became shorter is drawn from where the scroll will settle.
  function drawRows(force = true): void {
    const height = scroller.clientHeight || 600;
    const top = Math.max(0, Math.min(scroller.scrollTop, shown.length * rowHeight - height));
    const first = Math.max(0, Math.floor(top / rowHeight) - 8);
    const last = Math.min(shown.length, Math.ceil((top + height) / rowHeight) + 8);
    if (!force && first === drawnFrom && last === drawnTo) return;
    drawnFrom = first;
    drawnTo = last;
    setStyle(rows, 'transform', `translateY(${first * rowHeight}px)`);
    rowView.show(shown.slice(first, last));
  }
  scroller.addEventListener('scroll', () => drawRows(false));

  // One listener of each kind for all rows: rows are filled anew as the list changes.
  rows.addEventListener('click', (event) => {
    const entry = rowView.entryAt(event.target);
    if (!entry) return;
    const button = (event.target as Element).closest('button');
    if (button?.classList.contains('pb-star')) return toggleFavourite(entry);
    if (button?.classList.contains('pb-move')) return void moveOrCopy(entry);
    if (button?.classList.contains('pb-delete')) return void remove(entry);
    if (performance.now() - dragEndedAt < 50) return;
    if (event.ctrlKey || event.metaKey) return tick(entry, (event.target as Element).closest<HTMLElement>('.pb-row')!);
    void choose(entry);
  });
  rows.addEventListener('dblclick', (event) => {
    const entry = rowView.entryAt(event.target);
    if (!entry) return;
    void choose(entry);
    modal.dismiss();
  });
  rows.addEventListener('keydown', (event) => {
    const entry = rowView.entryAt(event.target);
    if (!entry) return;
    if (event.key === 'Enter') void choose(entry);
    else if (event.key === 'F2' && entry.owned) { event.preventDefault(); event.stopPropagation(); void rename(entry); }
    else if (event.key === 'Delete' && entry.owned) void remove(entry);
  });
  rows.addEventListener('contextmenu', (event) => {
    const entry = rowView.entryAt(event.target);
    if (!entry) return;
    event.preventDefault();
    if (!entry.path) return;
    ContextMenu(event.clientX, event.clientY, entry.owned ? [
      { label: translate('Rename…'), action: () => void rename(entry) },
      { label: translate('Move to category…'), action: () => void moveOrCopy(entry) },
      { label: translate('Duplicate'), action: () => void copyTo(entry, entry.category) },
      { label: translate('Delete…'), action: () => void remove(entry), danger: true },
    ] : [
      { label: translate('Copy to my patches…'), action: () => void moveOrCopy(entry) },
      { label: translate('Rename…'), hint: translate('Factory patches are copied first: Copy to my patches') },
      { label: translate('Delete…'), hint: translate('Factory patches cannot be deleted'), danger: true },
    ]);
  });
  rows.addEventListener('pointerdown', (event) => {
    const entry = rowView.entryAt(event.target);
    if (!entry) return;
    readOnPress(event, entry);
    startDrag(event, entry);
  });

  // A press on a row is most often the start of its click: the file is read from the press on, and the
  // click that follows soon takes that read instead of asking again (reading changes nothing).
  let pressed: { entry: LibraryEntry; read: Promise<string>; at: number } | null = null;
  function readOnPress(event: PointerEvent, entry: LibraryEntry): void {
    pressed = null;
    if (event.button !== 0 || event.ctrlKey || event.metaKey || !entry.path || (event.target as Element).closest('button')) return;
    const read = invokeCommand<string>('load_tampatch', { path: entry.path });
    read.catch(() => {});
    pressed = { entry, read, at: performance.now() };
  }
  function readFor(entry: LibraryEntry): Promise<string> | null {
    const early = pressed && pressed.entry === entry && performance.now() - pressed.at < 1000 ? pressed.read : null;
    pressed = null;
    return early ?? (entry.path ? invokeCommand<string>('load_tampatch', { path: entry.path }) : null);
  }

  function tick(entry: LibraryEntry, row: HTMLElement): void {
    if (!entry.path) return;
    if (!ticked.delete(entry.path)) ticked.add(entry.path);
    row.classList.toggle('ticked', ticked.has(entry.path));
    showStatus(translate(isSingular(ticked.size) ? '{n} patch selected for export' : '{n} patches selected for export', { n: ticked.size }));
  }

  // The scroll place is read before anything is marked, so that marking never waits for a layout.
  function markSelected(scroll: boolean): void {
    const index = selected ? shown.indexOf(selected) : -1;
    if (scroll && index >= 0) {
      const view = scroller.scrollTop;
      const height = scroller.clientHeight;
      const top = index * rowHeight;
      const next = top < view ? top : top + rowHeight > view + height ? top + rowHeight - height : view;
      if (next !== view) {
        scroller.scrollTop = next;
        drawRows(false);
      }
    }
    for (const r of rows.querySelectorAll<HTMLElement>('.pb-row')) r.classList.toggle('selected', !!selected && rowView.entryAt(r) === selected);
  }

  // Details.
  function showDetails(entry: LibraryEntry, params: Record<string, unknown> | null): void {
    const cover = el('div', 'pb-cover', translate('No cover'));
    const bank = entry.bank.startsWith('Users/') ? entry.bank.slice(6) : entry.bank;
    const by = el('div', 'pb-by', entry.designer ? translate('by {author}', { author: entry.designer }) : '');
    const fav = favourites.has(patchId(entry));
    const toggle = el('button', fav ? 'pb-fav on' : 'pb-fav', fav ? translate('★ Favourite') : translate('☆ Not a favourite'));
    toggle.type = 'button';
    toggle.title = translate('Favourite');
    toggle.addEventListener('click', () => toggleFavourite(entry));
    const bankLine = el('div', 'pb-bank', translate('Soundbank: {bank}', { bank: bank || '—' }));
    details.replaceChildren(el('div', 'pb-caption', translate('Details')), cover, el('div', 'pb-detail-name', entry.name),
      bankLine, by, toggle);
    if (entry.bank.startsWith('Users/')) {
      if (!bankInfo.has(entry.bank)) bankInfo.set(entry.bank, invokeCommand<unknown>('bank_info', { bank: entry.bank }).then((a) => (isRecord(a) ? a : null), () => null));
      void bankInfo.get(entry.bank)!.then((info) => {
        if (!info || selected !== entry || !details.contains(cover)) return;
        if (typeof info.cover === 'string' && info.cover.startsWith('data:image/')) {
          const img = el('img');
          img.alt = translate('Cover');
          img.src = info.cover;
          cover.replaceChildren(img);
        }
        // The folder's name is the bank's made a file name: the bank's own name reads as it was given.
        if (typeof info.name === 'string' && info.name) bankLine.textContent = translate('Soundbank: {bank}', { bank: info.name });
        if (!entry.designer && typeof info.author === 'string' && info.author) by.textContent = translate('by {author}', { author: info.author });
      });
    }
    if (!params) return;
    const rating = patchComplexity(params);
    const stars = el('div', 'pb-stars', '★'.repeat(rating.stars) + '☆'.repeat(5 - rating.stars));
    stars.title = translate('Complexity: {n} of 5', { n: rating.stars });
    details.append(el('div', 'pb-caption', translate('Complexity')), stars);
    const lists: [string, string[]][] = [[translate('Oscillators'), rating.oscillators], [translate('Filters'), rating.filters],
      [translate('FM and ring modulation'), rating.fm], [translate('Effects'), rating.effects], [translate('Arpeggiator, sequencer and motion'), rating.motion]];
    for (const [caption, lines] of lists) {
      const ul = el('ul', 'pb-lines');
      ul.append(...(lines.length ? lines.map((l) => el('li', '', l)) : [el('li', 'muted', translate('none'))]));
      details.append(el('div', 'pb-sub-caption', caption), ul);
    }
  }

  // Loading.
  const hydraText = (entry: LibraryEntry) => translate('{name} is an ASM bank patch — Hydra conversion is not available yet', { name: entry.name });
  // Each command leaves before the page draws what it already knows, so the sound changes sooner; the
  // panels show the file's patch while set_all is on its way, and its answer differs only where the back
  // end rewrote something (a level of the old scale, a wavetable's place), which alone is drawn again.
  async function load(entry: LibraryEntry, ticket: number, read = invokeCommand<string>('load_tampatch', { path: entry.path })): Promise<void> {
    const started = performance.now();
    let shown = false;
    try {
      const text = await read;
      if (ticket !== loads) return;
      const params = JSON.parse(text) as SynthParams;
      params.mods = completePerformanceRoutes(Array.isArray(params.mods) ? (params.mods as ModRoute[]) : [], 32);
      const sent = invokeCommand<SynthParams>('set_all', { params });
      const changes = changeCount();
      showPatch(params);
      shown = true;
      if (selected === entry) showDetails(entry, params);
      const answer = await sent;
      // A later click shows its own patch; this answer is still what the back end holds until then.
      if (ticket !== loads) setWorkingPatch(answer);
      else if (changeCount() === changes && sameRecord(answer, params)) setWorkingPatch(answer);
      else replaceWorkingPatch(answer);
      noteChange();
      writeLoadedPatch({ name: entry.name, category: entry.category, mood: entry.mood, owned: entry.owned ?? false, ...(entry.path ? { path: entry.path } : {}) });
      showStatus(translate('Patch: {name}', { name: entry.name }));
      drawSelectedLine();
      if (ticket === loads) performance.measure('patchLoaded', { start: started, detail: { name: entry.name } });
    } catch (e) {
      showStatus(errorText(e));
      // The panels go back to the patch the back end still holds.
      const working = getWorkingPatch();
      if (shown && ticket === loads && working) replaceWorkingPatch(working);
    }
  }
  async function choose(entry: LibraryEntry): Promise<void> {
    const ticket = ++loads;
    selected = entry;
    const read = readFor(entry);
    markSelected(true);
    drawSelectedLine();
    showDetails(entry, null);
    if (!read) return showStatus(hydraText(entry));
    await load(entry, ticket, read);
  }

  // Organising.
  async function refresh(): Promise<void> {
    entries = toEntries(await invokeCommand('list_patches').catch(() => []));
    entries.push(...toEntries(await invokeCommand('list_tampatches').catch(() => [])));
    if (selected) selected = entries.find((e) => patchId(e) === patchId(selected!)) ?? null;
    drawFolders();
    drawList();
  }
  async function run(work: () => Promise<unknown>, done: string): Promise<void> {
    try {
      await work();
      showStatus(done);
    } catch (e) {
      showStatus(errorText(e));
    }
    await refresh();
  }
  function askCategory(entry: LibraryEntry): Promise<string | null> {
    return new Promise((resolve) => {
      const m = openModal(translate('Move to another category'), () => resolve(null));
      const select = el('select', 'setting-select pb-ask-category');
      for (const c of patchCategories) select.append(new Option(c, c));
      if ((patchCategories as readonly string[]).includes(entry.category)) select.value = entry.category;
      const no = LedButton(translate('Cancel'), 'red');
      const yes = LedButton(translate('Move'), 'cyan', 'primary');
      no.addEventListener('click', () => { m.dismiss(); resolve(null); });
      yes.addEventListener('click', () => { m.dismiss(); resolve(select.value); });
      const label = el('label', 'sp-field');
      label.append(el('span', 'sp-caption', translate('Category')), select);
      const f = el('div', 'modal-foot');
      f.append(no, yes);
      m.body.append(label, f);
      yes.focus();
    });
  }
  async function rename(entry: LibraryEntry): Promise<void> {
    if (!entry.path || !entry.owned) return;
    const typed = await askTextDialog(translate('Rename patch'), translate('Name'), entry.name, translate('Rename'));
    const name = typed?.trim();
    if (!name || name === entry.name) return;
    await run(async () => {
      const moved = await invokeCommand<unknown>('move_patch', { path: entry.path, name, category: null });
      const loaded = readLoadedPatch();
      const path = typeof moved === 'string' && moved ? { path: moved } : {};
      if (loaded?.owned && loaded.name === entry.name && loaded.category === entry.category) writeLoadedPatch({ ...loaded, name, ...path });
    }, translate('Renamed to {name}', { name }));
  }
  async function moveTo(entry: LibraryEntry, c: string): Promise<void> {
    await run(async () => {
      const moved = await invokeCommand<unknown>('move_patch', { path: entry.path, name: null, category: c });
      const loaded = readLoadedPatch();
      const path = typeof moved === 'string' && moved ? { path: moved } : {};
      if (loaded?.owned && loaded.name === entry.name && loaded.category === entry.category) writeLoadedPatch({ ...loaded, category: c, ...path });
    }, translate('Moved {name} to {c}', { name: entry.name, c }));
  }
  const copyTo = (entry: LibraryEntry, c: string) =>
    run(() => invokeCommand('copy_patch', { path: entry.path, category: c, name: null }), translate('Copied {name} to {c}', { name: entry.name, c }));
  async function moveOrCopy(entry: LibraryEntry): Promise<void> {
    if (!entry.path) return;
    const c = await askCategory(entry);
    if (c === null) return;
    await (entry.owned ? moveTo(entry, c) : copyTo(entry, c));
  }
  async function remove(entry: LibraryEntry): Promise<void> {
    if (!entry.path || !entry.owned) return;
    const yes = await confirmDialog(translate('Delete {name}?', { name: entry.name }), translate('The file is removed from disk. This cannot be undone.'), translate('Delete'));
    if (!yes) return;
    await run(() => invokeCommand('delete_patch', { path: entry.path }), translate('Deleted {name}', { name: entry.name }));
  }

  // Dragging a row onto a folder.
  function startDrag(down: PointerEvent, entry: LibraryEntry): void {
    if (down.button !== 0 || (down.target as Element).closest('button') || !entry.path) return;
    let ghost: HTMLElement | null = null;
    let over: HTMLElement | null = null;
    const target = (e: PointerEvent) => {
      const hit = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>('.pb-folder');
      return hit && hit.dataset.folder !== 'All' && hit.dataset.folder !== 'favourites' ? hit : null;
    };
    const move = (e: PointerEvent) => {
      if (!ghost && Math.abs(e.clientX - down.clientX) < 6 && Math.abs(e.clientY - down.clientY) < 6) return;
      if (!ghost) {
        ghost = el('div', 'pb-drag-ghost', entry.owned ? entry.name : translate('{name} (copy)', { name: entry.name }));
        document.body.append(ghost);
        document.body.classList.add('pb-dragging');
      }
      ghost.style.left = `${e.clientX + 12}px`;
      ghost.style.top = `${e.clientY + 8}px`;
      const hit = target(e);
      if (hit !== over) { over?.classList.remove('drop-over'); over = hit; over?.classList.add('drop-over'); }
    };
    const up = (e: PointerEvent) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      if (!ghost) return;
      ghost.remove();
      document.body.classList.remove('pb-dragging');
      over?.classList.remove('drop-over');
      dragEndedAt = performance.now();
      const hit = target(e);
      if (!hit) return;
      const c = dropCategory(hit.dataset.folder!);
      if (entry.owned) { if (c !== entry.category) void moveTo(entry, c); } else void copyTo(entry, c);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  }

  // Export.
  function exportFolder(key: string): void {
    const set = folderExport(entries, favourites, key);
    const name = key === 'All' ? 'All patches' : key === 'favourites' ? 'Favourites' : key.slice(key.lastIndexOf('/') + 1);
    exportHandlers.exportBank?.({ name, paths: set.map((e) => e.path!), factory: set.length > 0 && !set.some((e) => e.owned) });
  }
  exportButton.addEventListener('click', () => {
    if (ticked.size) {
      const set = entries.filter((e) => e.path && ticked.has(e.path));
      exportHandlers.exportBank?.({ name: 'My Soundbank', paths: set.map((e) => e.path!), factory: !set.some((e) => e.owned) });
    } else if (folder === 'All') showStatus(translate('Select patches, or right-click a folder to export it whole'));
    else exportFolder(folder);
  });
  importButton.addEventListener('click', () => exportHandlers.importBank?.());

  rebuild.addEventListener('click', async () => {
    const yes = await confirmDialog(translate('Rebuild the factory patches?'),
      translate('This resets every factory patch to its original value. All changes you have made to factory patches will be lost. Your own patches in Users are not affected.'),
      translate('Yes, reset the factory'));
    if (!yes) return;
    const label = rebuild.textContent;
    rebuild.disabled = true;
    rebuild.classList.add('busy');
    rebuild.textContent = translate('Rebuilding…');
    busyOverlay.begin();
    busyOverlay.set(translate('Building the factory bank'), 0);
    try {
      const report = (await invokeCommand<Record<string, unknown>>('generate_factory_bank')) ?? {};
      const errors = Array.isArray(report.errors) ? report.errors : [];
      showStatus(translate('Created {n} patches in {c} categories', { n: Number(report.written) || 0, c: Number(report.banks) || 0 }) +
        (errors.length ? ` ${String(errors[0])}` : ''));
      entries = await readList().catch(() => (lastList = []));
      drawFolders();
      drawList();
    } catch (e) {
      showStatus(errorText(e));
    }
    busyOverlay.end();
    rebuild.textContent = label;
    rebuild.disabled = false;
    rebuild.classList.remove('busy');
  });

  searchInput.addEventListener('input', () => { search = searchInput.value; drawList(); markSelected(false); });
  sortSelect.addEventListener('change', () => { sort = sortSelect.value as SortKey; drawHeader(); drawList(); });
  apply.addEventListener('click', async () => {
    const entry = selected;
    if (entry?.path) await load(entry, ++loads);
    else if (entry) showStatus(hydraText(entry));
    modal.dismiss();
  });
  cancel.addEventListener('click', async () => {
    modal.dismiss();
    if (openedWith) {
      try {
        replaceWorkingPatch(await invokeCommand<SynthParams>('set_all', { params: openedWith }));
        noteChange();
      } catch { /* keeps what is loaded */ }
    }
    writeLoadedPatch(openedLoaded);
  });

  // Arrow keys, ahead of every other key handler.
  const onKey = (event: KeyboardEvent) => {
    if (!modal.el.isConnected) { window.removeEventListener('keydown', onKey, true); return; }
    const overlays = document.querySelectorAll('.modal-overlay');
    if (overlays[overlays.length - 1] !== modal.el || contextMenuOpen() || event.altKey || event.ctrlKey || event.metaKey) return;
    if (!['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'].includes(event.key)) return;
    const focus = document.activeElement;
    const inSearch = focus === searchInput;
    if (focus instanceof HTMLInputElement || focus instanceof HTMLSelectElement || focus instanceof HTMLTextAreaElement) {
      if (!(inSearch && (event.key === 'ArrowUp' || event.key === 'ArrowDown'))) return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      if (!shown.length) return;
      const at = selected ? shown.indexOf(selected) : -1;
      const next = at < 0 ? (event.key === 'ArrowDown' ? 0 : shown.length - 1) : Math.max(0, Math.min(shown.length - 1, at + (event.key === 'ArrowDown' ? 1 : -1)));
      if (next === at) return;
      void choose(shown[next]);
      if (!inSearch) rowView.rowOf(shown[next])?.focus({ preventScroll: true });
    } else {
      const at = folderKeys.indexOf(folder);
      const next = Math.max(0, Math.min(folderKeys.length - 1, at + (event.key === 'ArrowRight' ? 1 : -1)));
      chooseFolder(folderKeys[next]);
      folderColumn.querySelector(`.pb-folder.selected`)?.scrollIntoView({ block: 'nearest' });
      markSelected(false);
    }
  };
  window.addEventListener('keydown', onKey, true);

  const hook = (key: string) => {
    void refresh().then(() => {
      if (entries.some((e) => { const k = folderKey(e); return k === key || k.startsWith(`${key}/`); })) chooseFolder(key);
      drawFolders();
    });
  };
  browserRefreshHook = hook;
  const watch = setInterval(() => {
    if (modal.el.isConnected) return;
    clearInterval(watch);
    if (browserRefreshHook === hook) browserRefreshHook = null;
  }, 1000);

  details.append(el('div', 'pb-hint', translate('Click a patch to see its details.')));
  drawSelectedLine();
  drawFolders();
  drawHeader();
  drawList();
  searchInput.focus();
  const answered = await reading;
  // A refresh since then has read the library itself.
  if (answered === entries || entries !== shownFirst || !modal.el.isConnected) return;
  entries = answered;
  if (selected) selected = entries.find((e) => patchId(e) === patchId(selected!)) ?? null;
  drawFolders();
  drawList();
  markSelected(false);
}
