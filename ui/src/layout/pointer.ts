// Pointer helpers shared by the layout and the dialogs.
export function elementScale(element: HTMLElement): number {
  const drawn = element.getBoundingClientRect().width;
  const layout = element.offsetWidth;
  return drawn && layout ? drawn / layout : 1;
}

export function onDoublePress(element: HTMLElement, action: (event: PointerEvent) => void): void {
  let last: { time: number; x: number; y: number } | null = null;
  element.addEventListener('pointerdown', (event) => {
    const now = performance.now();
    if (last && now - last.time <= 350 && Math.abs(event.clientX - last.x) < 8 && Math.abs(event.clientY - last.y) < 8) {
      last = null;
      action(event);
      return;
    }
    last = { time: now, x: event.clientX, y: event.clientY };
  });
}

export function zoomFactor(): number {
  const z = parseFloat(getComputedStyle(document.documentElement).zoom);
  return Number.isFinite(z) && z > 0 ? z : 1;
}
