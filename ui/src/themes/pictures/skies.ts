// Night skies and landscapes: the moon, the starry flag, the Rocky Mountains at sunset, a thunderstorm.
import {
  blurFilter, circle, conifers, controlRidge, defs, ellipse, H, linearGradient, n1, path, polyline, radialGlow, rect,
  ridgeLine, ridgeShape, scatter, seededRandom, sineRidge, snowCaps, star, W,
} from './kit';

export function moonPicture(): string {
  const pits: [number, number, number][] = [
    [-40, -30, 22], [30, -55, 14], [45, 20, 26], [-20, 50, 16], [-65, 15, 11], [10, 5, 9], [70, -20, 10], [-45, -70, 8],
  ];
  const [mx, my, mr] = [920, 210, 132];
  const clouds = [[180, 560, 420, 38], [640, 620, 520, 34], [1020, 540, 360, 30], [360, 700, 560, 44], [900, 720, 480, 40], [80, 460, 300, 24]]
    .map(([x, y, w, h]) => ellipse(x, y, w / 2, h, '#05060C', { opacity: 0.7, filter: 'url(#mb2)' })).join('');
  return defs(blurFilter('mb1', 40), blurFilter('mb2', 18), radialGlow('mg', '#C9D3F2', 0.55),
    `<radialGradient id="md" cx=".38" cy=".35" r=".75"><stop offset="0" stop-color="#F4F2EA"/><stop offset=".7" stop-color="#C8C6BE"/><stop offset="1" stop-color="#8E8C86"/></radialGradient>`)
    + scatter(230, 11, [0, 0, 1200, 780], [0.4, 2.1], '#FFFFFF', 0.9)
    + circle(mx, my, mr * 2.6, 'url(#mg)')
    + circle(mx, my, mr, 'url(#md)')
    + pits.map(([dx, dy, pr]) => circle(mx + dx, my + dy, pr, '#9E9B92', { opacity: 0.55 }) + circle(mx + dx + pr * 0.2, my + dy + pr * 0.2, pr * 0.7, '#B8B5AC', { opacity: 0.5 })).join('')
    + circle(mx + 40, my + 30, mr, '#000000', { opacity: 0.12 })
    + clouds;
}

export function americaPicture(): string {
  let stars = '';
  for (let row = 0; row < 5; row++)
    for (let col = 0; col < 7; col++) {
      const x = 96 + col * 168 + (row % 2 ? 84 : 0);
      if (x >= 1050) continue;
      stars += star(x, 74 + row * 72, 18, '#FFFFFF', 0.85);
    }
  let stripes = '';
  for (let i = 0; i < 7; i++) stripes += rect(0, 452 + i * 50, W, 26, i % 2 ? '#A8192A' : '#D22F3C', { opacity: n1((0.5 - i * 0.035) * 100) / 100 });
  return defs(linearGradient('af', [[0, '#070E26', 0], [1, '#070E26', 0.9]]))
    + scatter(90, 23, [0, 0, 1200, 430], [0.5, 1.8], '#FFFFFF', 0.8)
    + stars
    + star(1110, 160, 70, '#FFFFFF', 0.08) + star(300, 620, 110, '#FFFFFF', 0.05)
    + stripes
    + rect(0, 480, W, 320, 'url(#af)');
}

export function rockiesPicture(): string {
  const ridges = [
    controlRidge(185, 576, 258, 11, 140, 2.5),
    controlRidge(202, 706, 156, 10, 120, 2),
    controlRidge(303, 760, 92, 9, 110, 2),
    controlRidge(404, 786, 28, 9, 90, 1),
  ];
  // The far ridge dips around the sun so that it shows.
  ridges[0] = ridges[0].map((y, i) => {
    const u = i / (ridges[0].length - 1);
    const w = Math.max(0, 1 - Math.abs(u - 0.72) / 0.1);
    return w > 0 ? y + (Math.max(y, 502) - y) * w : y;
  });
  const near = ridges[3];
  const streaks = [[200, 300, 380], [760, 250, 300], [540, 360, 420], [980, 330, 260]]
    .map(([x, y, w]) => ellipse(x, y, w / 2, 5, '#F7C0A0', { opacity: 0.35, filter: 'url(#rb1)' })).join('');
  return defs(blurFilter('rb1', 6), blurFilter('rb2', 30), radialGlow('rs', '#FFB070', 0.9),
    linearGradient('r0', [[0, '#4A3A5A'], [1, '#2A2440']]), linearGradient('r1', [[0, '#2C2A44'], [1, '#1A1A2E']]),
    linearGradient('r2', [[0, '#1A1E30'], [1, '#10131F']]), linearGradient('r3', [[0, '#0D1018'], [1, '#07080C']]))
    + scatter(46, 41, [0, 0, 1200, 400], [0.4, 1.6], '#FFFFFF', 0.5)
    + circle(864, 486, 260, 'url(#rs)', { opacity: 0.55 })
    + circle(864, 486, 120, '#FFB070', { opacity: 0.35, filter: 'url(#rb2)' })
    + circle(864, 486, 46, '#FFE2B8', { opacity: 0.95 })
    + streaks
    + ridgeShape(ridges[0], 'url(#r0)') + snowCaps(ridges[0], 414, '#6A7890') + ridgeLine(ridges[0], '#FFB88A', 1.5, 0.35)
    + ridgeShape(ridges[1], 'url(#r1)') + snowCaps(ridges[1], 572, '#5A6678') + ridgeLine(ridges[1], '#FF9E70', 1.2, 0.25)
    + ridgeShape(ridges[2], 'url(#r2)') + ridgeLine(ridges[2], '#E08A60', 1, 0.18)
    + conifers(near.map((y) => y - 26), 18, 27, '#0B0E15')
    + ridgeShape(near, 'url(#r3)')
    + conifers(near.map((y) => y - 4), 34, 48, '#05070A');
}

export function lightningPicture(): string {
  const bolt: [number, number][] = [[640, -20], [610, 90], [655, 170], [590, 280], [640, 350], [560, 470], [610, 540], [540, 640], [585, 690], [530, 760], [548, 790]];
  const branches: [number, number][][] = [
    [[655, 170], [720, 230], [740, 300]], [[590, 280], [520, 330], [480, 420]], [[560, 470], [640, 520], [660, 600]], [[540, 640], [470, 690]],
  ];
  const line = (pts: [number, number][], stroke: string, width: number, opacity: number, filter?: string) =>
    `<polyline points="${polyline(pts)}" fill="none" stroke="${stroke}" stroke-width="${width}" stroke-linejoin="round" stroke-linecap="round" opacity="${opacity}"${filter ? ` filter="${filter}"` : ''}/>`;
  const strokes: [string, number, number, string?][] = [['#3C7BFF', 22, 0.35, 'url(#lb2)'], ['#6FA8FF', 12, 0.5, 'url(#lb1)'], ['#A8CBFF', 6, 0.8], ['#DDEBFF', 3, 0.95], ['#FFFFFF', 1.4, 1]];
  const clouds = [[150, 70, 300], [420, 40, 360], [760, 60, 420], [1080, 90, 320], [280, 170, 280], [900, 180, 340], [620, 130, 260]]
    .map(([x, y, w]) => ellipse(x, y, w / 2, w / 5, '#0A0E20', { opacity: 0.85, filter: 'url(#lb2)' })).join('');
  const rnd = seededRandom(9);
  let rain = '';
  for (let i = 0; i < 300; i++) {
    const x = rnd() * W;
    const y = rnd() * H;
    const len = 10 + rnd() * 18;
    const o = Math.round((0.05 + rnd() * 0.13) * 100) / 100;
    rain += path(`M${n1(x)},${n1(y)} l-9,${n1(len)}`, 'none', { stroke: '#BFD4FF', 'stroke-width': 1, opacity: o });
  }
  const ground = sineRidge(5, 780, 26, 2);
  return defs(blurFilter('lb1', 4), blurFilter('lb2', 14), radialGlow('lg', '#5AA9FF', 0.5))
    + circle(600, 300, 380, 'url(#lg)') + circle(250, 200, 240, 'url(#lg)', { opacity: 0.5 })
    + clouds
    + line([[200, 80], [230, 170], [190, 250], [220, 320]], '#9DBBFF', 2, 0.25, 'url(#lb1)')
    + strokes.map(([c, w, o, f]) => line(bolt, c, w, o, f) + branches.map((b) => line(b, c, w * 0.55, o, f)).join('')).join('')
    + ridgeShape(ground, '#04050A')
    + rain;
}
