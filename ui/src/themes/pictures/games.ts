// Game boards and levels: a platform level, a desert town under a crosshair, a chessboard by lamplight.
import { blurFilter, circle, defs, ellipse, H, linearGradient, n1, path, radialGlow, rect, seededRandom, text, W } from './kit';

function cloud(x: number, y: number, s: number): string {
  return rect(x - 70 * s, y, 140 * s, 34 * s, '#FFFFFF', { rx: 17 * s })
    + [[-42, 6, 30, 26], [-8, -8, 38, 34], [30, 4, 32, 28], [58, 14, 22, 20]]
      .map(([dx, dy, rx, ry]) => ellipse(x + dx * s, y + dy * s, rx * s, ry * s, '#FFFFFF')).join('');
}

const brick = (x: number, y: number) =>
  rect(x, y, 48, 48, '#C84C0C') + path(`M${x},${y + 24} l48,0 M${x + 24},${y} l0,24 M${x + 12},${y + 24} l0,24 M${x + 36},${y + 24} l0,24`, 'none', { stroke: '#000000', 'stroke-width': 2, opacity: 0.7 })
  + rect(x, y, 48, 48, 'none', { stroke: '#000000', 'stroke-width': 2 });

export function marioPicture(): string {
  const bush = (x: number, w: number) => ellipse(x, 690, w / 2, 44, '#3CB043') + ellipse(x - w / 4, 700, w / 3, 34, '#2E9D3A') + ellipse(x + w / 4, 700, w / 3, 34, '#2E9D3A');
  let ground = '';
  for (let x = 0; x < W; x += 48) ground += brick(x, 704) + brick(x, 752);
  const coin = (x: number, y: number) => ellipse(x, y, 12, 20, '#FBD000', { stroke: '#B8860B', 'stroke-width': 3 });
  return cloud(180, 120, 1.2) + cloud(620, 80, 1) + cloud(1000, 150, 0.8)
    + bush(140, 200) + bush(560, 150) + bush(1080, 180)
    + brick(420, 430) + brick(468, 430) + rect(516, 430, 48, 48, '#FBA800', { stroke: '#000', 'stroke-width': 2 })
    + text(540, 468, '?', { 'font-family': 'Arial Black, Arial', 'font-size': 38, fill: '#FFFFFF', 'text-anchor': 'middle', stroke: '#7A3A00', 'stroke-width': 1.5 })
    + brick(564, 430) + brick(612, 430)
    + rect(820, 560, 110, 144, '#2E9D3A', { stroke: '#0B3D0B', 'stroke-width': 3 }) + rect(806, 530, 138, 50, '#3CB043', { stroke: '#0B3D0B', 'stroke-width': 3 })
    + rect(826, 536, 16, 40, '#8EE08E', { opacity: 0.7 })
    + coin(468, 380) + coin(516, 380)
    + ground;
}

export function counterStrikePicture(): string {
  const rnd = seededRandom(9);
  const line = 576;
  let town = '';
  for (let x = -20; x < W; ) {
    const w = 60 + 120 * rnd();
    const h = 50 + 180 * rnd() ** 1.4;
    town += rect(x, line - h, w, h, '#8A7450') + rect(x, line - h, w, 6, '#6E5A3C');
    for (let wy = line - h + 16; wy < line - 20; wy += 28)
      for (let wx = x + 10; wx < x + w - 14; wx += 24) town += rect(wx, wy, 8, 13, rnd() < 0.2 ? '#FFD27A' : '#2A2218', { opacity: 0.85 });
    x += w + 14;
  }
  const box = (x: number, y: number, s: number) => rect(x, y, s, s, '#9A6A34', { stroke: '#5A3A18', 'stroke-width': 4 })
    + path(`M${x},${y} L${x + s},${y + s} M${x + s},${y} L${x},${y + s}`, 'none', { stroke: '#5A3A18', 'stroke-width': 4 });
  const dust = seededRandom(21);
  let blobs = '';
  for (let i = 0; i < 26; i++) {
    const x = dust() * W;
    const y = dust() * H;
    const rr = 30 + dust() * 90;
    if (x > 300 && x < 1080 && y > 120 && y < 640) continue;
    blobs += circle(x, y, rr, '#E8C890', { opacity: 0.12, filter: 'url(#gb)' });
  }
  return defs(blurFilter('gb', 20), radialGlow('cg', '#FFC070', 0.55), linearGradient('cd', [[0, '#C8A870', 0], [1, '#C8A870', 0.6]]))
    + circle(900, 520, 420, 'url(#cg)')
    + town
    + rect(0, line, W, H - line, '#B89460')
    + box(180, 490, 86) + box(266, 520, 56) + box(960, 470, 106)
    + rect(700, 420, 14, 156, '#4A3A28')
    + rect(0, 420, W, 380, 'url(#cd)')
    + blobs
    + circle(600, 380, 40, 'none', { stroke: '#3CFF5A', 'stroke-width': 2, opacity: 0.85 })
    + path('M600,330 l0,30 M600,400 l0,30 M550,380 l30,0 M620,380 l30,0', 'none', { stroke: '#3CFF5A', 'stroke-width': 3, opacity: 0.9 });
}

export function chessPicture(): string {
  const edge = (row: number) => ({ y: 268 + 548 * (row / 8) ** 1.55, half: 138 + 744 * (row / 8) ** 1.55 });
  let board = '';
  for (let row = 0; row < 8; row++) {
    const a = edge(row);
    const b = edge(row + 1);
    for (let col = 0; col < 8; col++) {
      const x = (e: { half: number }, c: number) => 600 - e.half + (2 * e.half * c) / 8;
      const fill = (row + col) % 2 ? '#2A2018' : '#B58863';
      board += `<polygon points="${n1(x(a, col))},${n1(a.y)} ${n1(x(a, col + 1))},${n1(a.y)} ${n1(x(b, col + 1))},${n1(b.y)} ${n1(x(b, col))},${n1(b.y)}" fill="${fill}"/>`;
    }
    board += `<polygon points="${n1(600 - a.half)},${n1(a.y)} ${n1(600 + a.half)},${n1(a.y)} ${n1(600 + b.half)},${n1(b.y)} ${n1(600 - b.half)},${n1(b.y)}" fill="#FFFFFF" opacity="${n1(0.05 * (1 - (row / 8) ** 0.8) * 1000) / 1000}"/>`;
  }
  const piece = (x: number, y: number, s: number, fill: string, king = false) =>
    ellipse(x, y, 46 * s, 14 * s, fill)
    + path(`M${x - 34 * s},${y} Q${x - 20 * s},${y - 60 * s} ${x - 14 * s},${y - 120 * s} L${x + 14 * s},${y - 120 * s} Q${x + 20 * s},${y - 60 * s} ${x + 34 * s},${y} Z`, fill)
    + ellipse(x, y - 124 * s, 28 * s, 9 * s, fill)
    + (king ? path(`M${x - 6 * s},${y - 190 * s} l12,0 l0,${20 * s} l${16 * s},0 l0,${12 * s} l${-16 * s},0 l0,${30 * s} l-12,0 l0,${-30 * s} l${-16 * s},0 l0,${-12 * s} l${16 * s},0 Z`, fill)
      + circle(x, y - 140 * s, 20 * s, fill) : circle(x, y - 140 * s, 22 * s, fill));
  return defs(radialGlow('cl', '#FFD9A0', 0.45))
    + circle(600, 120, 520, 'url(#cl)')
    + board
    + rect(0, 816, W, 20, '#0A0806')
    + piece(820, 700, 1.6, '#0E0B09', true) + piece(360, 560, 0.9, '#15110D') + piece(520, 480, 0.7, '#15110D')
    + piece(700, 460, 0.6, '#EDE3CF');
}
