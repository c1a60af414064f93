// Night-time food and streets: a neon street, a burger bar in Tokyo, a sushi counter.
import { blurFilter, circle, defs, ellipse, linearGradient, n1, path, radialGlow, rect, seededRandom, text, W } from './kit';

const neonText = (x: number, y: number, word: string, size: number, colour: string, more: Record<string, string | number> = {}) =>
  text(x, y, word, { 'font-family': 'Arial Black, Arial', 'font-size': size, fill: colour, filter: 'url(#nb)', opacity: 0.9, ...more })
  + text(x, y, word, { 'font-family': 'Arial Black, Arial', 'font-size': size, fill: '#FFFFFF', opacity: 0.85, ...more });

function palm(x: number, y: number, h: number): string {
  const top = y - h;
  let out = path(`M${x},${y} Q${x + 18},${y - h / 2} ${x + 6},${top}`, 'none', { stroke: '#05020A', 'stroke-width': 9 });
  for (const [dx, dy] of [[-70, 20], [-50, -10], [60, 10], [70, 35], [0, -30], [-80, 45]])
    out += path(`M${x + 6},${top} q${dx / 2},${dy - 30} ${dx},${dy}`, 'none', { stroke: '#05020A', 'stroke-width': 7, 'stroke-linecap': 'round' });
  return out;
}

export function pattayaPicture(): string {
  const rnd = seededRandom(8);
  const street = 690;
  let buildings = '';
  for (let x = -30; x < W; ) {
    const w = 45 + 85 * rnd();
    const h = 90 + 250 * rnd() ** 1.5;
    buildings += rect(x, street - h, w, h, '#0C0718');
    for (let wy = street - h + 12; wy < street - 16; wy += 26)
      for (let wx = x + 8; wx < x + w - 12; wx += 19)
        if (rnd() < 0.3) buildings += rect(wx, wy, 6, 10, rnd() < 0.6 ? '#FFC870' : '#5FF2FF', { opacity: 0.8 });
    x += w + 8;
  }
  const sign = (x: number, word: string, colour: string) =>
    rect(x - 22, 260, 44, word.length * 46 + 20, '#120A20', { stroke: colour, 'stroke-width': 3, rx: 6, filter: 'url(#nb)' })
    + [...word].map((c, i) => neonText(x, 306 + i * 46, c, 36, colour, { 'text-anchor': 'middle' })).join('');
  return defs(blurFilter('nb', 5), blurFilter('nb2', 40), radialGlow('pp', '#FF2E9A', 0.55), radialGlow('pc', '#2EF2FF', 0.45))
    + circle(260, 420, 360, 'url(#pp)') + circle(960, 380, 340, 'url(#pc)')
    + buildings
    + sign(180, 'HOTEL', '#FF2E9A') + sign(600, 'BAR', '#2EF2FF') + sign(1010, 'CLUB', '#FFE066')
    + palm(380, 700, 260) + palm(820, 700, 220)
    + rect(0, street, W, 110, '#07030E')
    + ellipse(600, street + 20, 620, 26, '#FF2E9A', { opacity: 0.35, filter: 'url(#nb2)' })
    + rect(0, street, W, 3, '#FF2E9A', { opacity: 0.7, filter: 'url(#nb)' });
}

export function burgersPicture(): string {
  let tiles = '';
  for (let y = 0; y < 600; y += 40) for (let x = (y / 40) % 2 ? -20 : 0; x < W; x += 40) tiles += rect(x + 1, y + 1, 38, 38, '#1E110C', { rx: 2 });
  const [bx, by] = [600, 330];
  const ring = [190, 205, 220].map((rr, i) => circle(bx, by, rr, 'none', { stroke: ['#FF8A1F', '#FF3E6C', '#FFD166'][i], 'stroke-width': 4, opacity: 0.9, filter: 'url(#nb)' })).join('');
  const rnd = seededRandom(4);
  let sesame = '';
  for (let i = 0; i < 22; i++) {
    const sx = bx - 110 + rnd() * 220;
    const sy = by - 105 + rnd() * 55;
    sesame += ellipse(sx, sy, 5, 2.6, '#FFF3D0', { transform: `rotate(${Math.round(rnd() * 60 - 30)} ${n1(sx)} ${n1(sy)})` });
  }
  const burger = path(`M${bx - 140},${by - 40} Q${bx - 140},${by - 150} ${bx},${by - 150} Q${bx + 140},${by - 150} ${bx + 140},${by - 40} Z`, '#E3962F')
    + sesame
    + path(`M${bx - 150},${by - 30} l300,0 l-20,28 l-30,-14 l-30,22 l-40,-20 l-40,22 l-40,-22 l-30,18 l-30,-16 Z`, '#FFC83A')
    + rect(bx - 150, by - 10, 300, 44, '#5A2E1A', { rx: 18 })
    + path(`M${bx - 155},${by + 34} q30,18 60,0 q30,18 60,0 q30,18 60,0 q30,18 60,0 q30,18 60,0 l0,12 l-300,0 Z`, '#5FBF3A')
    + path(`M${bx - 140},${by + 56} l280,0 q0,50 -40,50 l-200,0 q-40,0 -40,-50 Z`, '#D9892B');
  const tubes = (x: number, colour: string) => [0, 1, 2].map((i) => rect(x + i * 22, 120, 8, 300, colour, { rx: 4, opacity: 0.8, filter: 'url(#nb)' })).join('');
  return defs(blurFilter('nb', 5), radialGlow('bg1', '#FF8A1F', 0.4))
    + tiles + circle(bx, by, 420, 'url(#bg1)')
    + ring + burger
    + neonText(bx, 110, 'BURGERS', 64, '#FF8A1F', { 'text-anchor': 'middle', 'letter-spacing': 6 })
    + neonText(bx, 620, 'TOKYO', 54, '#FF3E6C', { 'text-anchor': 'middle', 'letter-spacing': 16 })
    + tubes(120, '#2EF2FF') + tubes(1020, '#FFD166')
    + rect(0, 660, W, 140, '#0D0705') + rect(0, 656, W, 6, '#FF8A1F', { filter: 'url(#nb)' });
}

function maki(x: number, y: number, fill: string): string {
  const rnd = seededRandom(x);
  let rice = '';
  for (let i = 0; i < 46; i++) {
    const a = rnd() * Math.PI * 2;
    const d = 22 + rnd() * 16;
    rice += ellipse(x + Math.cos(a) * d, y + Math.sin(a) * d * 0.55, 4, 2.2, '#F7F3EA');
  }
  return rect(x - 50, y, 100, 60, '#1B2A1C', { rx: 6 })
    + ellipse(x, y + 60, 50, 24, '#142015')
    + ellipse(x, y, 50, 28, '#1E3320')
    + ellipse(x, y, 42, 23, '#FBF8F0') + rice + ellipse(x, y, 14, 8, fill);
}

export function sushiPicture(): string {
  const rnd = seededRandom(9);
  let seeds = '';
  for (let i = 0; i < 16; i++) seeds += ellipse(300 + rnd() * 700, 690 + rnd() * 80, 3.5, 2, '#F4E6C8', { opacity: 0.9 });
  let grain = '';
  for (let i = 0; i < 10; i++) grain += path(`M0,${560 + i * 26} L${W},${540 + i * 30}`, 'none', { stroke: '#6E4A2E', 'stroke-width': 1.2, opacity: 0.35 });
  return defs(radialGlow('ss', '#FFE8C8', 0.35), linearGradient('sw', [[0, '#A47449'], [1, '#6B4527']]))
    + circle(600, 140, 560, 'url(#ss)')
    + path(`M-100,800 L200,520 L1000,520 L1300,800 Z`, 'url(#sw)') + grain
    + maki(300, 560, '#F07A5A') + maki(440, 600, '#E8C66A') + maki(580, 570, '#9CCB6A')
    + ellipse(800, 640, 90, 30, '#F7F3EA') + path('M715,630 Q800,560 885,630 Q800,650 715,630 Z', '#F07A5A')
    + path('M735,612 Q800,582 865,612', 'none', { stroke: '#FFD0C0', 'stroke-width': 3, opacity: 0.7 })
    + path('M330,760 L1000,690', 'none', { stroke: '#2A1A10', 'stroke-width': 9, 'stroke-linecap': 'round' })
    + path('M330,780 L1010,715', 'none', { stroke: '#3A2618', 'stroke-width': 9, 'stroke-linecap': 'round' })
    + ellipse(980, 580, 70, 24, '#1A1210') + ellipse(980, 576, 56, 17, '#3A1A0E')
    + path('M1060,640 q20,-28 44,-8 q16,18 -6,30 q-24,10 -38,-22 Z', '#8DBA4A')
    + seeds;
}
