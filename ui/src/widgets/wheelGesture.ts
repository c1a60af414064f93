// A wheel gesture belongs to the control it started over: one that began as a scroll of the panel keeps
// scrolling, even when a knob passes under the pointer, until the wheel pauses.
const pauseMs = 350;
const surfaces = new WeakSet<Element>();
let owner: Element | null = null;
let lastWheel = -Infinity;
let tracking = false;

function track(event: WheelEvent): void {
  // Ctrl with the wheel zooms: it is no scroll, and the next plain turn starts a gesture of its own.
  if (event.ctrlKey) {
    lastWheel = -Infinity;
    return;
  }
  if (event.timeStamp - lastWheel > pauseMs) {
    let node = event.target instanceof Element ? event.target : null;
    while (node && !surfaces.has(node)) node = node.parentElement;
    owner = node;
  }
  lastWheel = event.timeStamp;
}

// Calls turn for each wheel event of a gesture that started over surface; other gestures scroll on.
export function onWheelTurn(surface: Element, turn: (event: WheelEvent) => void): void {
  if (!tracking) {
    tracking = true;
    window.addEventListener('wheel', track, { capture: true, passive: true });
  }
  surfaces.add(surface);
  surface.addEventListener(
    'wheel',
    (event) => {
      const wheel = event as WheelEvent;
      // With Ctrl held the wheel zooms the page and turns nothing.
      if (wheel.ctrlKey || owner !== surface) return;
      wheel.preventDefault();
      turn(wheel);
    },
    { passive: false },
  );
}
