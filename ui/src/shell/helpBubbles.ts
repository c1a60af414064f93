// One switch for every help bubble of the page: titles are kept aside while bubbles are off.
import { readSetting, writeSetting } from '../store/settings';

let enabled = readSetting<unknown>('tooltips', true) !== false;
const helpTexts = new WeakMap<Element, string>();

export function helpBubblesEnabled(): boolean {
  return enabled;
}

export function setHelp(element: HTMLElement, text: string): void {
  helpTexts.set(element, text);
  element.title = enabled ? text : '';
}

export function helpText(element: HTMLElement): string {
  return helpTexts.get(element) ?? element.title;
}

export function holdBackTitles(root: ParentNode = document): void {
  if (enabled) return;
  root.querySelectorAll<HTMLElement>('[title]').forEach((element) => {
    if (element.title) helpTexts.set(element, element.title);
    element.removeAttribute('title');
  });
}

export function setHelpBubbles(on: boolean): void {
  enabled = on;
  writeSetting('tooltips', on);
  document.querySelectorAll<HTMLElement>('*').forEach((element) => {
    const text = helpTexts.get(element);
    if (text !== undefined) element.title = on ? text : '';
  });
}
