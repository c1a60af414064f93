// The footer's status line: every outcome of the page is reported here. The audio status renews
// it every second; an error or result text stays at least `statusHoldMs` before that overwrites it.
import { setText } from '../widgets/dom';

let statusLine: HTMLElement | null = null;
let heldUntil = 0;

export const statusHoldMs = 4000;

export function attachStatusLine(element: HTMLElement): void {
  statusLine = element;
}

export function showStatus(text: string): void {
  if (!statusLine) return;
  statusLine.textContent = text;
  heldUntil = performance.now() + statusHoldMs;
}

// A passing report (the audio status): shown only once the last outcome has been up long enough.
export function showPassingStatus(text: string): void {
  if (!statusLine || performance.now() < heldUntil) return;
  setText(statusLine, text);
}
