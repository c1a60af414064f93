// The patch library as the browser holds it: identities, folders, filtering and sorting.
export interface LibraryEntry {
  bank: string;
  slot: number;
  name: string;
  category: string;
  mood: string;
  designer: string;
  path?: string;
  owned?: boolean;
}

export interface LoadedPatch {
  name: string;
  category: string;
  mood: string;
  owned: boolean;
  // The file it was loaded from or saved to, when known.
  path?: string;
}

export type SortKey = 'name' | 'bank' | 'category' | 'designer' | 'mood';

export const patchCategories = ['Pad', 'Ambient', 'Cinematic', 'Bass', 'Lead', 'Keys', 'Piano', 'Pluck', 'Bells', 'Arp', 'FX',
  'SoundFX', 'Strings', 'Textures', 'Sequence', 'Brass', 'Organ', 'Vocal', 'Drums'] as const;
export const patchMoods = ['Bright', 'Dark', 'Warm', 'Cold', 'Evolving', 'Static', 'Playful', 'Serious', 'Calm', 'Aggressive',
  'Dreamy', 'Gritty'] as const;

export const patchId = (e: LibraryEntry): string => e.path || `${e.bank}#${e.slot}`;

export function folderKey(e: LibraryEntry): string {
  if (e.bank.startsWith('Users/')) return e.bank;
  if (e.bank.startsWith('Users ')) return `Users/${e.bank.slice(6)}`;
  return e.category;
}

export const listFolder = (e: LibraryEntry, favourites: ReadonlySet<string>): string =>
  favourites.has(patchId(e)) ? 'favourites' : folderKey(e);

const text = (v: unknown) => (typeof v === 'string' ? v : '');

// Answers from the back end become entries; anything malformed is left out.
export function toEntries(answer: unknown): LibraryEntry[] {
  if (!Array.isArray(answer)) return [];
  const list: LibraryEntry[] = [];
  for (const raw of answer) {
    if (typeof raw !== 'object' || raw === null) continue;
    const r = raw as Record<string, unknown>;
    const entry: LibraryEntry = {
      bank: text(r.bank), slot: Number(r.slot) || 0, name: text(r.name), category: text(r.category),
      mood: text(r.mood), designer: text(r.designer),
    };
    if (typeof r.path === 'string' && r.path) entry.path = r.path;
    if (r.owned === true) entry.owned = true;
    list.push(entry);
  }
  return list;
}

const fields = ['bank', 'slot', 'name', 'category', 'mood', 'designer', 'path', 'owned'] as const;

// The earlier list when the new one holds the same entries in the same order, else the new one: a list
// kept keeps its sort orders and search texts, so reading an unchanged library again costs no sort.
export function unchangedList(earlier: LibraryEntry[], now: LibraryEntry[]): LibraryEntry[] {
  if (earlier.length !== now.length) return now;
  for (let i = 0; i < now.length; i++) {
    for (const field of fields) if (earlier[i][field] !== now[i][field]) return now;
  }
  return earlier;
}

export interface FolderItem {
  key: string;
  label: string;
  count: number;
  parent: boolean;
}

const compare = new Intl.Collator().compare;

export function folderItems(entries: readonly LibraryEntry[], favourites: ReadonlySet<string>): FolderItem[] {
  const counts = new Map<string, number>();
  for (const e of entries) {
    const key = listFolder(e, favourites);
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const parents = new Map<string, number>();
  for (const [key, n] of counts) {
    const slash = key.indexOf('/');
    if (slash >= 0) parents.set(key.slice(0, slash), (parents.get(key.slice(0, slash)) ?? 0) + n);
  }
  const keys = new Set([...counts.keys(), ...parents.keys()]);
  keys.delete('favourites');
  const rest = [...keys].sort(compare).map((key) => {
    const slash = key.indexOf('/');
    const parent = parents.has(key);
    return { key, label: slash >= 0 ? key.slice(slash + 1) : key, count: parent ? parents.get(key)! : counts.get(key)!, parent };
  });
  return [
    { key: 'All', label: 'All patches', count: entries.length, parent: false },
    { key: 'favourites', label: 'Favourites', count: counts.get('favourites') ?? 0, parent: false },
    ...rest,
  ];
}

const within = (key: string, folder: string) => key === folder || key.startsWith(`${folder}/`);

const byName = (a: LibraryEntry, b: LibraryEntry) => compare(a.name, b.name);
const orders: Record<SortKey, (a: LibraryEntry, b: LibraryEntry) => number> = {
  name: byName,
  bank: (a, b) => compare(a.bank, b.bank) || a.slot - b.slot,
  category: (a, b) => compare(a.category, b.category) || byName(a, b),
  designer: (a, b) => compare(a.designer, b.designer) || byName(a, b),
  mood: (a, b) => compare(a.mood || '', b.mood || '') || byName(a, b),
};

// Sorting 2000 entries by locale order at every keystroke would cost more than all the rest of a
// search: each list is sorted once per sort key, and the texts searched are lower-cased once.
interface ListIndex {
  length: number;
  sorted: Partial<Record<SortKey, LibraryEntry[]>>;
  texts: Map<LibraryEntry, string>;
}
const indexes = new WeakMap<readonly LibraryEntry[], ListIndex>();

function indexOf(entries: readonly LibraryEntry[]): ListIndex {
  let index = indexes.get(entries);
  if (!index || index.length !== entries.length) {
    index = { length: entries.length, sorted: {}, texts: new Map() };
    indexes.set(entries, index);
  }
  return index;
}

export function shownEntries(entries: readonly LibraryEntry[], favourites: ReadonlySet<string>, folder: string, search: string,
  sort: SortKey): LibraryEntry[] {
  const index = indexOf(entries);
  const sorted = (index.sorted[sort] ??= [...entries].sort(orders[sort]));
  const needle = search.trim().toLowerCase();
  const text = (e: LibraryEntry) => {
    let t = index.texts.get(e);
    // A character no field holds keeps a match from running across two fields.
    if (t === undefined) index.texts.set(e, (t = [e.name, e.bank, e.category, e.designer].join('\u0000').toLowerCase()));
    return t;
  };
  return sorted.filter((e) => {
    if (folder === 'favourites' ? !favourites.has(patchId(e)) : folder !== 'All' && !within(listFolder(e, favourites), folder)) return false;
    return !needle || text(e).includes(needle);
  });
}

// The entries a folder exports: favourites stay part of their own folder here.
export function folderExport(entries: readonly LibraryEntry[], favourites: ReadonlySet<string>, folder: string): LibraryEntry[] {
  return entries.filter((e) => e.path && (folder === 'All' || (folder === 'favourites' ? favourites.has(patchId(e)) : within(folderKey(e), folder))));
}

// The category a drop onto a folder files under.
export const dropCategory = (folder: string) => (folder.startsWith('Users/') ? folder.slice(6) : folder);
