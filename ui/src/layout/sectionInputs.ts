// What a section has read of its record since it was built (its controls built later, when a panel
// opens or a tab is chosen, included). A new patch then reaches a built section in place: when only
// values that single controls show have changed, those controls take the new values; when anything
// else the section read has changed, the section (or only the part of it that read it) is built again.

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
  // Pieces built and read on their own, in build order, that can be built again alone.
  readonly parts: Part[];
  // Drawings that show what controls show (a lamp beside its knob): drawn again after a new patch.
  readonly drawings: (() => void)[];
  drawing: boolean;
  last: { id: string; value: unknown; leaf: Key } | null;
  // While built: writes are the build's own and controls can be tied to what it reads.
  building: boolean;
}

interface Part {
  build: (record: never) => HTMLElement[];
  elements: HTMLElement[];
  reading: SectionReading;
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
  // A drawing's reads are watched for changes but leave the controls free to show them in place.
  if (session.drawing) {
    if (!session.first.has(id) && !session.written.has(id)) session.first.set(id, { path, value: kindOf(value) });
    return;
  }
  session.count.set(id, (session.count.get(id) ?? 0) + 1);
  if (!session.first.has(id) && !session.written.has(id)) session.first.set(id, { path, value: kindOf(value) });
  session.last = session.building && !isObject(value) ? { id, value, leaf: path[path.length - 1] } : null;
}

function watch(target: object, base: Key[], session: SectionReading): object {
  const proxy = new Proxy(target, {
    get(object, key, receiver) {
      const value = Reflect.get(object, key, receiver);
      if (typeof key === 'symbol' || typeof value === 'function') return value;
      const path = [...base, key];
      noteRead(session, path, value);
      return isObject(value) ? watch(value, path, session) : value;
    },
    has(object, key) {
      if (typeof key === 'string') noteRead(session, [...base, key], Reflect.get(object, key));
      return Reflect.has(object, key);
    },
    ownKeys(object) {
      {
        const path = [...base, keysMark];
        const id = idOf(path);
        session.count.set(id, (session.count.get(id) ?? 0) + 1);
        if (!session.first.has(id)) session.first.set(id, { path, value: keysOf(object) });
      }
      return Reflect.ownKeys(object);
    },
    set(object, key, value) {
      const raw = rawOf(value);
      if (session.building && typeof key === 'string') {
        const path = [...base, key];
        session.writes.push({ path, value: copyOf(raw), deleted: false });
        session.written.add(idOf(path));
      }
      return Reflect.set(object, key, raw);
    },
    deleteProperty(object, key) {
      if (session.building && typeof key === 'string') {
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

// Builds a section from the record while noting what it reads; the section keeps the record it was
// given, and every later read through it is noted too.
export function readSection<T>(record: object, build: (watched: never) => T): { result: T; reading: SectionReading } {
  const session: SectionReading = {
    first: new Map(), count: new Map(), writes: [], written: new Set(), shown: new Map(), parts: [], drawings: [], drawing: false,
    last: null, building: true,
  };
  const outer = reading;
  reading = session;
  try {
    return { result: build(watch(rawOf(record) as object, [], session) as never), reading: session };
  } finally {
    session.building = false;
    session.last = null;
    reading = outer;
  }
}

// A piece of a section (a row, say) built from the section's whole record, which a new patch can
// build again alone; outside a section's build it is simply built.
export function buildPart<R extends object>(record: R, build: (record: R) => HTMLElement[]): HTMLElement[] {
  const session = reading;
  if (!session?.building) return build(record);
  const { result, reading: own } = readSection(record, build as (record: never) => HTMLElement[]);
  session.parts.push({ build: build as (record: never) => HTMLElement[], elements: result, reading: own });
  session.last = null;
  return result;
}

// Rows of a list built into holder, each a part of its own: a new patch with another number of items
// builds or drops rows at the end, and the rows that stay update in place.
export function buildRows<R extends object>(record: R, holder: HTMLElement, count: (record: R) => number,
  row: (record: R, index: number) => HTMLElement[]): void {
  const session = reading;
  if (!session?.building) {
    for (let i = 0; i < count(record); i++) holder.append(...row(record, i));
    return;
  }
  const rows: Part[] = [];
  drawing(() => {
    const wanted = count(record);
    while (rows.length > wanted) {
      const part = rows.pop()!;
      part.elements.forEach((e) => e.remove());
      session.parts.splice(session.parts.indexOf(part), 1);
    }
    while (rows.length < wanted) {
      const index = rows.length;
      const build = (r: never) => row(r as R, index);
      const { result, reading: own } = readSection(record, build);
      const part: Part = { build, elements: result, reading: own };
      holder.append(...result);
      rows.push(part);
      session.parts.push(part);
    }
  });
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

// A drawing of values that controls of the section show (or of values it alone reads): drawn now and
// at every later call of the function returned, and again after a new patch has reached the controls.
export function drawing(draw: () => void): () => void {
  const session = reading;
  if (!session?.building) {
    draw();
    return draw;
  }
  const run = () => {
    const outer = session.drawing;
    session.drawing = true;
    try {
      draw();
    } finally {
      session.drawing = outer;
    }
  };
  session.drawings.push(run);
  session.last = null;
  run();
  return run;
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

type Change = [string, FirstRead, unknown];

// What changed of what the build read, or null when a control cannot just show it.
function changesShown(session: SectionReading, record: object): Change[] | null {
  const changed: Change[] = [];
  for (const [id, read] of session.first) {
    const now = valueAt(record, read.path);
    if (!Object.is(kindOf(now), read.value)) changed.push([id, read, now]);
  }
  // A control takes a value only of the kind it was built with.
  const sameKind = (before: unknown, now: unknown) => typeof now === typeof before && (typeof now !== 'number' || Number.isFinite(now));
  const inPlace = changed.every(([id, read, now]) => !session.written.has(id) &&
    (session.shown.has(id) ? session.count.get(id) === 1 && sameKind(read.value, now) : !session.count.has(id)));
  return inPlace ? changed : null;
}

// Brings a built section up to the record it holds, which has just been given new contents. Parts
// whose own reads changed are built again in their places; a part that the section has since
// replaced by itself leaves only a whole new build.
export function refreshSection(session: SectionReading, record: object): Refresh {
  const changed = changesShown(session, record);
  if (!changed || session.parts.some((part) => !part.elements.length || part.elements.some((e) => !e.parentNode))) return 'rebuild';
  for (const [id, read, now] of changed) {
    read.value = now;
    // A value only drawings read is drawn below.
    session.shown.get(id)?.(now);
  }
  replay(record, session.writes);
  if (changed.length) session.drawings.forEach((draw) => draw());
  let outcome: Refresh = changed.length ? 'updated' : 'unchanged';
  for (const part of session.parts) {
    const own = refreshSection(part.reading, record);
    if (own === 'unchanged') continue;
    outcome = 'updated';
    if (own === 'updated') continue;
    const { result, reading: fresh } = readSection(record, part.build);
    part.elements[0].before(...result);
    part.elements.forEach((e) => e.remove());
    part.elements = result;
    part.reading = fresh;
  }
  return outcome;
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
