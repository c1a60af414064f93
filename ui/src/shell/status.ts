// The footer's status line: every outcome of the page is reported here.
let statusLine: HTMLElement | null = null;

export function attachStatusLine(element: HTMLElement): void {
  statusLine = element;
}

export function showStatus(text: string): void {
  if (statusLine) statusLine.textContent = text;
}
