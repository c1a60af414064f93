// A theme's font stack cut to the families this system can draw. The browser looks up every family it
// passes over, for each size and weight of the page's text, before it reaches one it has: WebKit asks
// fontconfig each time, and a long stack of absent names cost the first layout more than a second.
// An absent family is passed over anyway, so leaving it out changes nothing that is drawn.

// Letters of the scripts the stacks name families for, so that a font for one script alone shows too.
const sample = 'mmmmwwwwlliI10 永あ한क বع';
const bases = ['monospace', 'serif'];
const known = new Map<string, boolean>();
type Context = OffscreenCanvasRenderingContext2D;
let canvas: Context | null | undefined;

function drawingContext(): Context | null {
  if (canvas === undefined) {
    try {
      canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1).getContext('2d') : null;
    } catch {
      canvas = null;
    }
  }
  return canvas;
}

function width(context: Context, stack: string): number {
  context.font = `40px ${stack}`;
  return context.measureText(sample).width;
}

// A family draws the sample otherwise than the fallback behind it: it is there. Without a canvas to
// measure on, every family counts as there.
function present(family: string): boolean {
  const found = known.get(family);
  if (found !== undefined) return found;
  const context = drawingContext();
  const there = !context || bases.some((base) => width(context, `${family}, ${base}`) !== width(context, base));
  known.set(family, there);
  return there;
}

const unquoted = (family: string) => family.replace(/^['"]|['"]$/g, '');

// The stack without the families this system lacks; `embedded` are families the page brings itself
// (declared before they are fetched, so never measured), and the stack's last entry is always kept.
export function presentFamilies(stack: string, embedded: readonly string[]): string {
  const families = stack.split(',').map((family) => family.trim()).filter(Boolean);
  if (families.length < 2) return stack;
  const kept = families.filter((family, i) => i === families.length - 1 || embedded.includes(unquoted(family)) || present(family));
  return kept.join(', ');
}
