// A press that captures the pointer: moves go to onMove until the pointer is released or the press cancelled.
export function followPointer(
  target: HTMLElement,
  press: PointerEvent,
  onMove: (move: PointerEvent) => void,
  onEnd: (end: PointerEvent) => void = () => {},
): void {
  target.setPointerCapture?.(press.pointerId);
  const end = (event: PointerEvent) => {
    target.removeEventListener('pointermove', onMove);
    target.removeEventListener('pointerup', end);
    target.removeEventListener('pointercancel', end);
    onEnd(event);
  };
  target.addEventListener('pointermove', onMove);
  target.addEventListener('pointerup', end);
  target.addEventListener('pointercancel', end);
}
