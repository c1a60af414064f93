// Flags as inline drawings on a 30 × 20 view box, stretched to whatever size the style sheet gives.
import { svg } from '../widgets/dom';
import type { FlagDrawing } from './languages';

const W = 30;
const H = 20;
// Bands are drawn a little wider than their share so no seam shows between them.
const seam = 0.05;

function rect(x: number, y: number, width: number, height: number, fill: string): SVGRectElement {
  return svg('rect', { x, y, width, height, fill });
}

// Ten vertices from straight up, alternating the full radius and 0.4 of it.
export function starPoints(cx: number, cy: number, radius: number): string {
  const points: string[] = [];
  for (let i = 0; i < 10; i++) {
    const r = i % 2 === 0 ? radius : radius * 0.4;
    const angle = -Math.PI / 2 + (i * Math.PI) / 5;
    points.push(`${(cx + r * Math.cos(angle)).toFixed(2)},${(cy + r * Math.sin(angle)).toFixed(2)}`);
  }
  return points.join(' ');
}

function unionFlag(): SVGElement[] {
  const line = (stroke: string, width: number, d: string) => svg('path', { d, stroke, 'stroke-width': width, fill: 'none' });
  const diagonals = `M0,0 L${W},${H} M${W},0 L0,${H}`;
  const cross = `M${W / 2},0 V${H} M0,${H / 2} H${W}`;
  return [
    rect(0, 0, W, H, '#012169'),
    line('#FFFFFF', 4, diagonals),
    line('#C8102E', 1.6, diagonals),
    line('#FFFFFF', 6, cross),
    line('#C8102E', 3.4, cross),
  ];
}

function flagParts(flag: FlagDrawing): SVGElement[] {
  switch (flag.kind) {
    case 'union':
      return unionFlag();
    case 'vertical':
      return flag.colours.map((colour, i) => rect(i * 10, 0, 10 + seam, H, colour));
    case 'horizontal': {
      const weights = flag.weights ?? flag.colours.map(() => 1);
      const total = weights.reduce((a, b) => a + b, 0);
      let y = 0;
      return flag.colours.map((colour, i) => {
        const height = (H * weights[i]) / total;
        const band = rect(0, y, W, height + seam, colour);
        y += height;
        return band;
      });
    }
    case 'rhombus':
      return [
        rect(0, 0, W, H, flag.field),
        svg('polygon', { points: flag.points, fill: flag.rhombus }),
        svg('circle', { cx: W / 2, cy: H / 2, r: flag.radius, fill: flag.disc }),
      ];
    case 'disc':
      return [rect(0, 0, W, H, flag.field), svg('circle', { cx: W / 2, cy: H / 2, r: flag.radius, fill: flag.disc })];
    case 'stars':
      return [
        rect(0, 0, W, H, flag.field),
        ...flag.stars.map(([x, y, r]) => svg('polygon', { points: starPoints(x, y, r), fill: flag.star })),
      ];
  }
}

export function flagImage(flag: FlagDrawing, extraClass = ''): SVGSVGElement {
  const image = svg('svg', {
    class: extraClass ? `flag ${extraClass}` : 'flag',
    viewBox: `0 0 ${W} ${H}`,
    width: 21,
    height: 14,
    preserveAspectRatio: 'none',
    'aria-hidden': 'true',
  });
  image.append(...flagParts(flag));
  return image;
}
