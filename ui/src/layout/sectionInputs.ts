// What a section read of its record while it was built. A new patch then reaches a built section in
// place: when only values that single controls show have changed, those controls take the new values;
// when anything else the section read has changed, the section is built again.

type Key = string;

interface FirstRead {
  path: Key[];
  value: unknown;
}

interface Write {
  path: Key[];
  value: unknown;
  deleted: boolean;
}

export interface SectionReading {
  // The value each path had when the build first read it (objects and arrays by kind only).
  readonly first: Map<string, FirstRead>;
  readonly count: Map<string, number>;
  // What the build itself wrote, in order: a build that reads the same values writes the same again.
  readonly writes: Write[];
  readonly written: Set<string>;
  // Controls that show exactly one value the build read once.
  readonly shown: Map<string, (value: unknown) => void>;
  last: { id: string; value: unknown; leaf: Key } | null;
  active: boolean;
}

const keysMark = '\u0002keys';
const objectMark = '\u0000object';
const arrayMark = '\u0000array';
const idOf = (path: readonly Key[]) => path.join('\u0001');
const targets = new WeakMap<object, object>();
let reading: SectionReading | null = null;

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;
const kindOf = (value: unknown): unknown => (Array.isArray(value) ? arrayMark : isObject(value) ? objectMark : value);
const rawOf = (value: unknown): unknown => (isObject(value) ? (targets.get(value) ?? value) : value);
const copyOf = (value: unknown): unknown => (isObject(value) ? JSON.parse(JSON.stringify(value)) : value);
const keysOf = (value: unknown) => (isObject(value) ? Reflect.ownKeys(value).filter((k) => typeof k === 'string').join(',') : '');

function noteRead(session: SectionReading, path: Key[], value: unknown): void {
  const id = idOf(path);
  session.count.set(id, (session.count.get(id) ?? 0) + 1);
  if (!session.first.has(id) && !session.written.has(id)) session.first.set(id, { path, value: kindOf(value) });
  session.last = isObject(value) ? null : { id, value, leaf: path[path.length - 1] };
}

function watch(target: object, base: Key[], session: SectionReading): object {
  const proxy = new Proxy(target, {
    get(object, key, receiver) {
      const value = Reflect.get(object, key, receiver);
      if (!session.active || typeof key === 'symbol' || typeof value === 'function') return value;
      const path = [...base, key];
      noteRead(session, path, value);
      return isObject(value) ? watch(value, path, session) : value;
    },
    has(object, key) {
      if (session.active && typeof key === 'string') noteRead(session, [...base, key], Reflect.get(object, key));
      return Reflect.has(object, key);
    },
    ownKeys(object) {
      if (session.active) {
        const path = [...base, keysMark];
        const id = idOf(path);
        session.count.set(id, (session.count.get(id) ?? 0) + 1);
        if (!session.first.has(id)) session.first.set(id, { path, value: keysOf(object) });
      }
      return Reflect.ownKeys(object);
    },
    set(object, key, value) {
      const raw = rawOf(value);
      if (session.active && typeof key === 'string') {
        const path = [...base, key];
        session.writes.push({ path, value: copyOf(raw), deleted: false });
        session.written.add(idOf(path));
      }
      return Reflect.set(object, key, raw);
    },
    deleteProperty(object, key) {
      if (session.active && typeof key === 'string') {
        const path = [...base, key];
        session.writes.push({ path, value: undefined, deleted: true });
        session.written.add(idOf(path));
      }
      return Reflect.deleteProperty(object, key);
    },
  });
  targets.set(proxy, target);
  return proxy;
}

// Builds a section from the record while noting what it reads; the section keeps the record it was given.
export function readSection<T>(record: object, build: (watched: never) => T): { result: T; reading: SectionReading } {
  const session: SectionReading = {
    first: new Map(), count: new Map(), writes: [], written: new Set(), shown: new Map(), last: null, active: true,
  };
  const outer = reading;
  reading = session;
  try {
    return { result: build(watch(record, [], session) as never), reading: session };
  } finally {
    session.active = false;
    reading = outer;
  }
}

// A control being built says which value it shows and how to show another one. It is tied to the last
// value the build read when that is the value shown, and (given a parameter name) the name ends with its field.
export function showsValue(shown: unknown, show: (value: unknown) => void, param?: string): void {
  const session = reading;
  const last = session?.last;
  if (!session || !last) return;
  session.last = null;
  if (!Object.is(last.value, shown)) return;
  if (param !== undefined && !param.toLowerCase().endsWith(last.leaf.toLowerCase())) return;
  session.shown.set(last.id, show);
}

function valueAt(record: unknown, path: readonly Key[]): unknown {
  let at = record;
  for (const key of path) {
    if (key === keysMark) return keysOf(at);
    if (!isObject(at)) return undefined;
    at = at[key];
  }
  return at;
}

function replay(record: object, writes: readonly Write[]): void {
  for (const write of writes) {
    const parent = valueAt(record, write.path.slice(0, -1));
    if (!isObject(parent)) continue;
    const key = write.path[write.path.length - 1];
    if (write.deleted) delete parent[key];
    else parent[key] = copyOf(write.value);
  }
}

export type Refresh = 'unchanged' | 'updated' | 'rebuild';

// Brings a built section up to the record it holds, which has just been given new contents.
export function refreshSection(session: SectionReading, record: object): Refresh {
  const changed: [string, FirstRead, unknown][] = [];
  for (const [id, read] of session.first) {
    const now = valueAt(record, read.path);
    if (!Object.is(kindOf(now), read.value)) changed.push([id, read, now]);
  }
  // A control takes a value only of the kind it was built with.
  const sameKind = (before: unknown, now: unknown) => typeof now === typeof before && (typeof now !== 'number' || Number.isFinite(now));
  const inPlace = changed.every(([id, read, now]) =>
    session.shown.has(id) && session.count.get(id) === 1 && !session.written.has(id) && sameKind(read.value, now));
  if (!inPlace) return 'rebuild';
  for (const [id, read, now] of changed) {
    read.value = now;
    session.shown.get(id)!(now);
  }
  replay(record, session.writes);
  return changed.length ? 'updated' : 'unchanged';
}

// Gives the record the contents of next, keeping every object and array that both have.
export function assignInPlace(record: Record<string, unknown> | unknown[], next: Record<string, unknown> | unknown[]): void {
  const merged = (old: unknown, value: unknown): unknown => {
    if (Array.isArray(old) && Array.isArray(value)) {
      assignInPlace(old, value);
      return old;
    }
    if (isObject(old) && !Array.isArray(old) && isObject(value) && !Array.isArray(value)) {
      assignInPlace(old, value);
      return old;
    }
    return copyOf(value);
  };
  if (Array.isArray(record) && Array.isArray(next)) {
    record.length = next.length;
    for (let i = 0; i < next.length; i++) record[i] = merged(record[i], next[i]);
    return;
  }
  const target = record as Record<string, unknown>;
  const source = next as Record<string, unknown>;
  for (const key of Object.keys(target)) if (!(key in source)) delete target[key];
  for (const key of Object.keys(source)) target[key] = merged(target[key], source[key]);
}
