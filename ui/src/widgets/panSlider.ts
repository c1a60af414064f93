// Horizontal pan: 50 px from the centre reach either side.
import { ParamThrottle } from '../bridge/throttle';
import { followPointer } from './pointerDrag';
import { setHelp } from '../shell/helpBubbles';
import { showsValue } from '../layout/sectionInputs';
import { clamp, el } from './dom';

export interface PanSliderOptions {
  param: string;
  value: number;
  onChange?: (value: number) => void;
}

export function panText(position: number): string {
  if (position === 0) return 'C';
  return `${position < 0 ? 'L' : 'R'} ${Math.round(Math.abs(position) * 100)}`;
}

export function PanSlider(options: PanSliderOptions): HTMLElement {
  const throttle = new ParamThrottle(40);
  let p = clamp(options.value * 2 - 1, -1, 1);
  showsValue(options.value, (next) => {
    p = clamp((next as number) * 2 - 1, -1, 1);
    draw();
  }, options.param);
  const box = el('div', 'pan');
  const bar = el('div', 'pan-bar');
  const fill = el('div', 'pan-fill');
  const dot = el('div', 'pan-dot');
  bar.append(fill, dot);
  const text = el('div', 'pan-value');
  box.append(bar, text);

  function draw(): void {
    const u = (p + 1) / 2;
    dot.style.left = `calc(${u * 100}% - 4px)`;
    fill.style.width = `${u * 100}%`;
    text.textContent = panText(p);
    setHelp(bar, text.textContent);
  }
  function send(): void {
    const value = (p + 1) / 2;
    throttle.push(options.param, value);
    options.onChange?.(value);
  }
  const onMove = (event: PointerEvent) => {
    p = clamp(p + event.movementX * 0.02, -1, 1);
    draw();
    send();
  };
  bar.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    followPointer(bar, event, onMove, () => throttle.flushNow());
  });
  bar.addEventListener('dblclick', () => {
    p = 0;
    draw();
    send();
  });
  draw();
  return box;
}
