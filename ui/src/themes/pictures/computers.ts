// Home computers and consoles of the eighties: a desktop with a chequered ball, an MSX screen,
// the console's rainbow arcs, and a rainbow-striped listing.
import { blurFilter, circle, defs, ellipse, n1, path, radialGlow, rect, text, W, H } from './kit';

const mono = (x: number, y: number, content: string, size: number, fill: string, more: Record<string, string | number> = {}) =>
  text(x, y, content, { 'font-family': 'Courier New, monospace', 'font-size': size, fill, ...more });
const glowText = (x: number, y: number, content: string, size: number, colour: string, more: Record<string, string | number> = {}) =>
  text(x, y, content, { 'font-family': 'Arial Black, Arial', 'font-size': size, fill: colour, filter: 'url(#cb)', ...more })
  + text(x, y, content, { 'font-family': 'Arial Black, Arial', 'font-size': size, fill: colour, ...more });

function bevelWindow(x: number, y: number, w: number, h: number, title: string, bar: string): string {
  return rect(x, y, w, h, '#AAAAAA') + path(`M${x},${y + h} L${x},${y} L${x + w},${y}`, 'none', { stroke: '#FFFFFF', 'stroke-width': 3 })
    + path(`M${x + w},${y} L${x + w},${y + h} L${x},${y + h}`, 'none', { stroke: '#000000', 'stroke-width': 3 })
    + rect(x + 4, y + 4, w - 8, 26, bar)
    + text(x + 14, y + 23, title, { 'font-family': 'Arial', 'font-size': 16, 'font-weight': 700, fill: bar === '#FF8800' ? '#000000' : '#FFFFFF' })
    + rect(x + 10, y + 40, w - 20, h - 50, '#0055AA', { opacity: 0.18 });
}

function disk(x: number, y: number, label: string): string {
  return rect(x, y, 70, 74, '#222222', { rx: 4 }) + rect(x + 14, y, 42, 24, '#C8C8C8') + rect(x + 40, y + 4, 10, 16, '#222222')
    + rect(x + 8, y + 36, 54, 32, '#FFFFFF') + text(x + 35, y + 96, label, { 'font-family': 'Arial', 'font-size': 13, 'font-weight': 700, fill: '#FFFFFF', 'text-anchor': 'middle' });
}

function chequeredBall(cx: number, cy: number, radius: number): string {
  // Bands of latitude and longitude drawn as clipped alternating cells.
  let cells = '';
  const rows = 8;
  const cols = 14;
  for (let i = 0; i < rows; i++)
    for (let j = 0; j < cols; j++) {
      if ((i + j) % 2) continue;
      const lat0 = -Math.PI / 2 + (i * Math.PI) / rows;
      const lat1 = lat0 + Math.PI / rows;
      const lon0 = -Math.PI / 2 + (j * Math.PI) / cols + 0.25;
      const lon1 = lon0 + Math.PI / cols;
      const pt = (lat: number, lon: number) => `${n1(cx + radius * Math.cos(lat) * Math.sin(lon))},${n1(cy + radius * Math.sin(lat))}`;
      if (lon0 > Math.PI / 2) continue;
      cells += `<polygon points="${pt(lat0, lon0)} ${pt(lat0, Math.min(lon1, Math.PI / 2))} ${pt(lat1, Math.min(lon1, Math.PI / 2))} ${pt(lat1, lon0)}" fill="#FFFFFF"/>`;
    }
  return `<clipPath id="ballc"><circle cx="${cx}" cy="${cy}" r="${radius}"/></clipPath>`
    + ellipse(cx + 30, cy + radius + 18, radius * 0.9, radius * 0.18, '#000000', { opacity: 0.25 })
    + circle(cx, cy, radius, '#E0201B') + `<g clip-path="url(#ballc)">${cells}</g>`
    + circle(cx - radius * 0.35, cy - radius * 0.4, radius * 0.28, '#FFFFFF', { opacity: 0.35, filter: 'url(#cb)' });
}

export function amigaPicture(): string {
  return defs(blurFilter('cb', 8))
    + bevelWindow(70, 70, 560, 330, 'WORKBENCH', '#FF8800')
    + bevelWindow(200, 300, 460, 260, 'CRATEHOLT', '#777777')
    + disk(90, 120, 'CRATEHOLT') + disk(200, 120, 'DISK')
    + chequeredBall(900, 360, 128)
    + rect(0, H - 44, W, 44, '#AAAAAA') + path(`M0,${H - 44} L${W},${H - 44}`, 'none', { stroke: '#FFFFFF', 'stroke-width': 2 })
    + text(20, H - 16, 'FOLDWARDEN 2', { 'font-family': 'Arial', 'font-size': 18, 'font-weight': 700, fill: '#000000' });
}

export function msxPicture(): string {
  let bars = '';
  for (let i = 0; i < 7; i++) bars += rect(120, 390 + i * 34, 180 + ((i * 137) % 320), 14, '#FFFFFF', { opacity: 0.55 });
  let scan = '';
  for (let y = 0; y < H; y += 4) scan += rect(0, y, W, 1.5, '#000000', { opacity: 0.18 });
  return defs(blurFilter('cb', 10), radialGlow('mg', '#5955E0', 0.8))
    + circle(600, 400, 700, 'url(#mg)')
    + glowText(600, 260, 'MSX', 200, '#FF3B3B', { 'text-anchor': 'middle', 'letter-spacing': 12 })
    + text(600, 260, 'MSX', { 'font-family': 'Arial Black, Arial', 'font-size': 200, fill: '#FFFFFF', 'text-anchor': 'middle', 'letter-spacing': 12, opacity: 0.9 })
    + mono(120, 360, 'BASIC', 30, '#FFFFFF') + bars
    + mono(120, 660, 'READY', 30, '#FFFFFF') + rect(230, 636, 18, 28, '#FFFFFF')
    + rect(760, 380, 330, 240, '#16145E', { stroke: '#FFFFFF', 'stroke-width': 3 })
    + [0, 1, 2].map((i) => rect(790, 420 + i * 60, 200 + i * 30, 20, ['#FF5555', '#FFFF55', '#55FF55'][i], { opacity: 0.85 })).join('')
    + scan;
}

export function colecovisionPicture(): string {
  const colours = ['#FF4D4D', '#FF8C1A', '#FFD23F', '#5CD65C', '#3FA9F5', '#8C5CFF'];
  let arcs = '';
  colours.forEach((c, i) => {
    const radius = 296 + i * 52;
    arcs += circle(600, 860, radius, 'none', { stroke: c, 'stroke-width': 26, opacity: 0.85, filter: 'url(#cb)' })
      + circle(600, 860, radius, 'none', { stroke: c, 'stroke-width': 14 });
  });
  let keypad = '';
  for (let row = 0; row < 4; row++)
    for (let col = 0; col < 3; col++) keypad += rect(940 + col * 46, 120 + row * 46, 38, 38, '#2A2A2A', { rx: 6, stroke: '#555', 'stroke-width': 2 })
      + text(959 + col * 46, 146 + row * 46, ['1', '2', '3', '4', '5', '6', '7', '8', '9', '*', '0', '#'][row * 3 + col], { 'font-family': 'Arial', 'font-size': 18, fill: '#DDDDDD', 'text-anchor': 'middle' });
  return defs(blurFilter('cb', 9), `<clipPath id="cc"><rect x="0" y="240" width="${W}" height="${H}"/></clipPath>`,
    `<linearGradient id="cd" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#000" stop-opacity="0"/><stop offset="1" stop-color="#000" stop-opacity=".55"/></linearGradient>`)
    + `<g clip-path="url(#cc)">${arcs}</g>` + rect(0, 240, W, 560, 'url(#cd)')
    + keypad
    + glowText(600, 170, 'COLECOVISION', 76, '#FFD23F', { 'text-anchor': 'middle', 'letter-spacing': 6 })
    + path('M1010,320 C1060,380 980,420 1040,470 C1100,520 1000,560 1060,610 C1120,660 1040,700 1090,760', 'none', { stroke: '#333333', 'stroke-width': 7, 'stroke-linecap': 'round' });
}

export function zxSpectrumPicture(): string {
  let grid = '';
  for (let x = 0; x <= W; x += 40) grid += rect(x, 0, 1, H, '#FFFFFF', { opacity: 0.05 });
  for (let y = 0; y <= H; y += 40) grid += rect(0, y, W, 1, '#FFFFFF', { opacity: 0.05 });
  const stripes = ['#FF3B3B', '#FFFF00', '#33E033', '#00D7D7'].map((c, i) =>
    path(`M${760 + i * 60},${H} L${1120 + i * 60},${H - 360} L${1160 + i * 60},${H - 360} L${800 + i * 60},${H} Z`, c, { opacity: 0.9 })
    + path(`M${760 + i * 60},${H} L${1120 + i * 60},${H - 360} L${1160 + i * 60},${H - 360} L${800 + i * 60},${H} Z`, c, { opacity: 0.5, filter: 'url(#cb)' })).join('');
  return defs(blurFilter('cb', 10))
    + grid + stripes
    + mono(90, 200, '10 PRINT "FOLDWARDEN"', 40, '#FFFFFF')
    + mono(90, 260, '20 GOTO 10', 40, '#FFFFFF')
    + rect(90, 290, 26, 40, '#FFFFFF', { opacity: 0.9 })
    + glowText(90, 470, 'ZX SPECTRUM', 84, '#FFFFFF', { 'letter-spacing': 4 });
}
