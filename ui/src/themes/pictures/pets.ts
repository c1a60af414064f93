// Home life with pets: a ginger cat by lamplight and paw prints; a dog on a sunny lawn with bones.
import { circle, defs, ellipse, path, radialGlow, rect } from './kit';

function paw(x: number, y: number, s: number, turn: number): string {
  return `<g transform="translate(${x} ${y}) rotate(${turn}) scale(${s})" fill="#A0521E" opacity=".28">`
    + ellipse(0, 0, 22, 18, '#A0521E') + ellipse(-22, -24, 8, 10, '#A0521E') + ellipse(-8, -34, 8, 10, '#A0521E')
    + ellipse(8, -34, 8, 10, '#A0521E') + ellipse(22, -24, 8, 10, '#A0521E') + '</g>';
}

export function catPicture(): string {
  const [cx, cy] = [840, 520];
  const stripes = [-40, -10, 20, 50].map((dx) => path(`M${cx + dx},${cy - 70} q10,40 0,80`, 'none', { stroke: '#B8561A', 'stroke-width': 10, 'stroke-linecap': 'round' })).join('');
  const whiskers = [-1, 1].map((side) => [-8, 0, 8].map((dy) => path(`M${cx + side * 24},${cy - 128 + dy} l${side * 60},${dy * 1.5}`, 'none', { stroke: '#FFF6E8', 'stroke-width': 2 })).join('')).join('');
  return defs(radialGlow('cl', '#FFC870', 0.6))
    + circle(260, 150, 420, 'url(#cl)')
    + paw(120, 640, 1, -20) + paw(240, 560, 0.9, -10) + paw(360, 650, 1.1, 10) + paw(480, 580, 0.8, 20) + paw(150, 380, 0.7, -35) + paw(600, 700, 0.9, 5)
    + path(`M${cx + 90},${cy + 120} q120,-20 110,-140 q-5,-50 30,-60`, 'none', { stroke: '#E27D32', 'stroke-width': 26, 'stroke-linecap': 'round' })
    + ellipse(cx, cy + 40, 120, 110, '#E27D32') + stripes
    + ellipse(cx, cy + 90, 60, 50, '#F6D2A8')
    + circle(cx, cy - 120, 78, '#E27D32')
    + path(`M${cx - 70},${cy - 150} l10,-70 l48,42 Z M${cx + 70},${cy - 150} l-10,-70 l-48,42 Z`, '#E27D32')
    + path(`M${cx - 62},${cy - 160} l7,-40 l26,24 Z M${cx + 62},${cy - 160} l-7,-40 l-26,24 Z`, '#F6B98A')
    + ellipse(cx - 28, cy - 130, 12, 16, '#3A5A1A') + ellipse(cx + 28, cy - 130, 12, 16, '#3A5A1A')
    + ellipse(cx - 28, cy - 130, 4, 13, '#111') + ellipse(cx + 28, cy - 130, 4, 13, '#111')
    + path(`M${cx - 9},${cy - 104} l18,0 l-9,10 Z`, '#D9536A')
    + whiskers
    + ellipse(cx - 50, cy + 140, 30, 16, '#E27D32') + ellipse(cx + 50, cy + 140, 30, 16, '#E27D32');
}

function bone(x: number, y: number, turn: number): string {
  return `<g transform="translate(${x} ${y}) rotate(${turn})">`
    + rect(-40, -8, 80, 16, '#FFF8EC') + circle(-42, -10, 11, '#FFF8EC') + circle(-42, 10, 11, '#FFF8EC')
    + circle(42, -10, 11, '#FFF8EC') + circle(42, 10, 11, '#FFF8EC') + '</g>';
}

export function dogPicture(): string {
  const [dx, dy] = [820, 470];
  const tuft = (x: number) => path(`M${x},740 l-10,-34 l14,24 l4,-40 l8,40 l14,-28 l-8,38 Z`, '#4E9A2E');
  return defs(radialGlow('ds', '#FFE066', 0.9))
    + circle(1040, 120, 200, 'url(#ds)') + circle(1040, 120, 60, '#FFD93B')
    + ellipse(300, 820, 700, 220, '#8CC84B') + ellipse(1000, 840, 600, 200, '#79B83E')
    + ellipse(dx, dy + 140, 110, 120, '#C8924F')
    + ellipse(dx, dy + 200, 60, 60, '#F2DDB8')
    + circle(dx, dy - 10, 82, '#C8924F')
    + ellipse(dx - 78, dy, 26, 62, '#7A4E26', { transform: `rotate(14 ${dx - 78} ${dy})` })
    + ellipse(dx + 78, dy, 26, 62, '#7A4E26', { transform: `rotate(-14 ${dx + 78} ${dy})` })
    + ellipse(dx, dy + 28, 40, 30, '#F2DDB8') + ellipse(dx, dy + 14, 14, 10, '#222')
    + circle(dx - 30, dy - 26, 9, '#222') + circle(dx + 30, dy - 26, 9, '#222')
    + circle(dx - 27, dy - 29, 3, '#FFF') + circle(dx + 33, dy - 29, 3, '#FFF')
    + path(`M${dx},${dy + 24} q0,18 -14,22 M${dx},${dy + 24} q0,18 14,22`, 'none', { stroke: '#222', 'stroke-width': 3 })
    + rect(dx - 60, dy + 62, 120, 16, '#C0392B', { rx: 8 }) + circle(dx, dy + 92, 14, '#F2C12E', { stroke: '#B07A00', 'stroke-width': 2 })
    + ellipse(dx - 50, dy + 250, 32, 18, '#C8924F') + ellipse(dx + 50, dy + 250, 32, 18, '#C8924F')
    + bone(240, 620, -20) + bone(420, 700, 15) + bone(140, 730, 40)
    + tuft(80) + tuft(560) + tuft(1000) + tuft(1150);
}
