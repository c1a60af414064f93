// Pure parts of the panel layout: merging a stored arrangement with the sections present, and packing.
export type Arrangement = string[][];

export function mergeArrangement(stored: unknown, present: readonly string[], defaults: Arrangement): Arrangement {
  const available = new Set(present);
  const placed = new Set<string>();
  const columns: Arrangement = [];
  if (Array.isArray(stored)) {
    for (const column of stored) {
      if (!Array.isArray(column)) continue;
      const keys: string[] = [];
      for (const key of column) {
        if (typeof key !== 'string' || !available.has(key) || placed.has(key)) continue;
        keys.push(key);
        placed.add(key);
      }
      if (keys.length) columns.push(keys);
    }
  }
  defaults.forEach((defaultColumn, c) => {
    for (const key of defaultColumn) {
      if (!available.has(key) || placed.has(key)) continue;
      const partner = defaultColumn.find((other) => other !== key && placed.has(other));
      if (partner) columns.find((column) => column.includes(partner))!.push(key);
      else columns.splice(Math.min(c, columns.length), 0, [key]);
      placed.add(key);
    }
  });
  for (const key of present) {
    if (placed.has(key)) continue;
    columns.push([key]);
    placed.add(key);
  }
  return columns;
}

export interface PackInput {
  basis: number;
  min: number;
  height: number;
}

export interface PackedColumn {
  x: number;
  top: number;
  width: number;
}

export function packColumns(columns: readonly PackInput[], width: number, gap: number): { placed: PackedColumn[]; bottom: number } {
  const placed: PackedColumn[] = [];
  const bottoms: number[] = [];
  let x = 0;
  columns.forEach((column, i) => {
    const wanted = Math.min(column.basis, width);
    const minimum = Math.min(column.min, wanted);
    let w = wanted;
    if (width - x < wanted) {
      if (x > 0 && width - x >= minimum) w = width - x;
      else x = 0;
    }
    let top = 0;
    placed.forEach((other, j) => {
      const overlap = Math.min(x + w, other.x + other.width) - Math.max(x, other.x);
      if (overlap > 0.5) top = Math.max(top, bottoms[j] + gap);
    });
    placed.push({ x, top, width: w });
    bottoms[i] = top + column.height;
    x += w + gap;
    if (x >= width) x = 0;
  });
  return { placed, bottom: Math.max(0, ...bottoms) };
}

const sectionWidths: Record<string, [number, number]> = {
  osc: [480, 470],
  mixer: [380, 340], spectrum: [380, 340],
  env: [290, 240],
  arp: [560, 420], seq: [560, 420],
  echo: [380, 320], reverb: [380, 320], eq: [380, 320],
  final: [300, 280],
};
for (const key of ['fm', 'ring', 'analog', 'vcf', 'vca', 'matrix', 'lfo']) sectionWidths[key] = [260, 220];
for (const key of ['chorus', 'flanger', 'phaser', 'dist', 'lofi', 'rotary', 'tremolo', 'vibrato', 'wah']) sectionWidths[key] = [300, 250];

export function sectionWidth(key: string): { basis: number; min: number } {
  const [basis, min] = sectionWidths[key] ?? [240, 200];
  return { basis, min };
}
