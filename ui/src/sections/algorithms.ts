// The 32 operator diagrams of the six-operator FM source, placed in rows (carriers lowest) and drawn as SVG.
import { svg } from '../widgets/dom';

type Edge = [number, number];

const e = (text: string): Edge[] =>
  text ? text.split(' ').map((pair) => pair.split('>').map(Number) as Edge) : [];

// a>b: operator a modulates operator b, in the order the layout visits them.
export const algorithmEdges: readonly Edge[][] = [
  '2>1 6>5 5>4 4>3', '2>1 6>5 5>4 4>3', '3>2 2>1 6>5 5>4', '3>2 2>1 6>5 5>4',
  '2>1 4>3 6>5', '2>1 4>3 6>5', '2>1 4>3 6>5 5>3', '2>1 4>3 6>5 5>3',
  '2>1 4>3 6>5 5>3', '5>4 6>4 3>2 2>1', '5>4 6>4 3>2 2>1', '4>3 5>3 6>3 2>1',
  '4>3 5>3 6>3 2>1', '2>1 5>4 6>4 4>3', '2>1 5>4 6>4 4>3', '2>1 4>3 3>1 6>5 5>1',
  '2>1 4>3 3>1 6>5 5>1', '2>1 3>1 6>5 5>4 4>1', '3>2 2>1 6>4 6>5', '3>1 3>2 5>4 6>4',
  '3>1 3>2 6>4 6>5', '2>1 6>3 6>4 6>5', '3>2 6>4 6>5', '6>3 6>4 6>5',
  '6>4 6>5', '3>2 5>4 6>4', '3>2 5>4 6>4', '2>1 5>4 4>3',
  '4>3 6>5', '5>4 4>3', '6>5', '',
].map(e);

export const algorithmFeedback: readonly number[] = [
  6, 2, 6, 4, 6, 5, 6, 4, 2, 3, 6, 2, 6, 6, 2, 6, 2, 3, 6, 3, 3, 6, 6, 6, 6, 6, 3, 5, 6, 5, 6, 6,
];

export interface PlacedOperator {
  op: number;
  row: number;
  column: number;
  carrier: boolean;
}

export interface AlgorithmLayout {
  operators: PlacedOperator[];
  rows: number;
  columns: number;
}

export function layoutAlgorithm(edges: readonly Edge[]): AlgorithmLayout {
  const targets = new Map<number, number[]>();
  const modulators = new Map<number, number[]>();
  for (const [a, b] of edges) {
    (targets.get(a) ?? targets.set(a, []).get(a)!).push(b);
    (modulators.get(b) ?? modulators.set(b, []).get(b)!).push(a);
  }
  const ops = [1, 2, 3, 4, 5, 6];
  const carriers = ops.filter((op) => !targets.has(op));
  const rowOf = (op: number, depth = 0): number => {
    if (depth > 8) return 0;
    const t = targets.get(op);
    return t ? 1 + Math.max(...t.map((x) => rowOf(x, depth + 1))) : 0;
  };
  const columns = new Map<number, number>();
  let nextFree = 0;
  const columnOf = (op: number, depth = 0): number => {
    const known = columns.get(op);
    if (known !== undefined) return known;
    const mods = modulators.get(op);
    let column: number;
    if (!mods || depth > 8) column = nextFree++;
    else {
      const cols = mods.map((m) => columnOf(m, depth + 1));
      column = (Math.min(...cols) + Math.max(...cols)) / 2;
    }
    columns.set(op, column);
    return column;
  };
  carriers.forEach((op) => columnOf(op));
  ops.forEach((op) => columnOf(op));
  const operators = ops.map((op) => ({ op, row: rowOf(op), column: columns.get(op)!, carrier: carriers.includes(op) }));
  const rows = Math.max(...operators.map((o) => o.row)) + 1;
  for (let row = 0; row < rows; row++) {
    const inRow = operators.filter((o) => o.row === row).sort((a, b) => a.column - b.column || a.op - b.op);
    inRow.forEach((o, i) => {
      if (i > 0) o.column = Math.max(o.column, inRow[i - 1].column + 1);
    });
  }
  return { operators, rows, columns: Math.max(1, Math.max(...operators.map((o) => o.column)) + 1) };
}

const d1 = (v: number) => String(Math.round(v * 10) / 10);

export function drawAlgorithm(value: number, width: number, height: number): SVGSVGElement {
  const known = Number.isInteger(value) && value >= 0 && value <= 31;
  const edges = known ? algorithmEdges[value] : [];
  const feedback = known ? algorithmFeedback[value] : 0;
  const { operators, rows, columns } = layoutAlgorithm(edges);
  const picture = svg('svg', {
    class: 'dx-alg-svg', viewBox: '0 0 100 100', preserveAspectRatio: 'xMidYMid meet', width, height,
  });
  const cw = (100 - 6) / Math.max(1, columns);
  const rh = (100 - 6 - 10) / Math.max(1, rows);
  const bw = Math.min(30, 0.64 * cw);
  const bh = Math.min(24, 0.66 * rh);
  const centre = new Map(operators.map((o) => [o.op, { x: 3 + cw / 2 + o.column * cw, y: 100 - 3 - rh / 2 - o.row * rh }]));
  for (const [a, b] of edges) {
    const from = centre.get(a)!;
    const to = centre.get(b)!;
    picture.append(svg('line', { class: 'dx-alg-edge', x1: d1(from.x), y1: d1(from.y + bh / 2), x2: d1(to.x), y2: d1(to.y - bh / 2) }));
  }
  const fontSize = Math.max(3, Math.min(13, 0.42 * bw, 0.55 * bh));
  for (const o of operators) {
    const { x, y } = centre.get(o.op)!;
    const carrier = o.carrier ? ' carrier' : '';
    picture.append(svg('rect', {
      class: `dx-alg-op${carrier}`, x: d1(x - bw / 2), y: d1(y - bh / 2), width: d1(bw), height: d1(bh), rx: 1.5, 'data-op': o.op,
    }));
    const label = svg('text', {
      class: `dx-alg-num${carrier}`, x: d1(x), y: d1(y), 'font-size': d1(fontSize), 'text-anchor': 'middle', 'dominant-baseline': 'central',
    });
    label.textContent = String(o.op);
    picture.append(label);
    if (o.op === feedback) {
      const w = 0.55 * bw;
      const top = y - bh / 2;
      picture.append(svg('path', {
        class: 'dx-alg-fb', fill: 'none', 'data-op': o.op,
        d: `M ${d1(x - w / 2)} ${d1(top)} L ${d1(x - w / 2)} ${d1(top - 5)} L ${d1(x + w / 2)} ${d1(top - 5)} L ${d1(x + w / 2)} ${d1(top)}`,
      }));
    }
  }
  return picture;
}
