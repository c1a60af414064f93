// Vertical drag and wheel on a control's travel: the knob and the fader differ only in their scale.
import type { ParamThrottle } from '../bridge/throttle';
import { clamp } from './dom';
import { followPointer } from './pointerDrag';
import { onWheelTurn } from './wheelGesture';
import { unitToValue, valueToUnit, type Range } from './values';

export interface TravelOptions {
  range: Range;
  param: string;
  throttle: ParamThrottle;
  value(): number;
  // Shows a value during a drag (the throttle sends it).
  show(value: number): void;
  // Shows and sends a value at once.
  commit(value: number): void;
  unitsPerPixel(move: PointerEvent): number;
  wheelStep: number;
}

export function verticalTravel(surface: HTMLElement, activeMark: HTMLElement, t: TravelOptions): void {
  let unit = 0;
  surface.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    activeMark.classList.add('active');
    unit = valueToUnit(t.value(), t.range);
    followPointer(
      surface,
      event,
      (move) => {
        unit = clamp(unit - move.movementY * t.unitsPerPixel(move), 0, 1);
        const next = unitToValue(unit, t.range);
        t.show(next);
        t.throttle.push(t.param, next);
      },
      () => {
        activeMark.classList.remove('active');
        t.throttle.flushNow();
      },
    );
  });
  onWheelTurn(surface, (event) => {
    const u = clamp(valueToUnit(t.value(), t.range) + (event.deltaY < 0 ? t.wheelStep : -t.wheelStep), 0, 1);
    t.commit(unitToValue(u, t.range));
  });
}
