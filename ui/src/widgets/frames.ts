// Section frames, the LED button and the fold toggle.
import { translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import { readSetting, writeSetting } from '../store/settings';
import { dispatchResize, el } from './dom';

export interface SectionGroup {
  el: HTMLElement;
  body: HTMLElement;
}

export function SectionGroup(title: string, extraClass = ''): SectionGroup {
  const section = el('section', extraClass ? `group ${extraClass}` : 'group');
  const heading = el('h3');
  heading.append(el('span', 'group-title', title));
  const body = el('div', 'group-body');
  section.append(heading, body);
  return { el: section, body };
}

export function SectionHead(title: string, key: HTMLElement): HTMLElement {
  const row = el('div', 'section-head');
  row.append(el('div', 'section-title', title), key);
  return row;
}

export function LedButton(text: string, colour = '', extraClass = ''): HTMLButtonElement {
  const button = el('button', extraClass ? `btn ${extraClass}` : 'btn');
  button.type = 'button';
  button.append(el('span', colour ? `led ${colour}` : 'led'), el('span', 'btn-text', text));
  return button;
}

export function FoldButton(group: SectionGroup, key: string): void {
  const heading = group.el.querySelector('h3');
  if (!heading) return;
  const button = el('button', 'group-fold');
  button.type = 'button';
  let folded = readSetting<unknown>(`fold:${key}`, false) === true;
  const draw = () => {
    group.el.classList.toggle('folded', folded);
    button.textContent = folded ? '\u25b8' : '\u25be';
    setHelp(button, translate(folded ? 'Open this section' : 'Close this section'));
    button.setAttribute('aria-expanded', String(!folded));
  };
  button.addEventListener('click', () => {
    folded = !folded;
    draw();
    writeSetting(`fold:${key}`, folded);
    dispatchResize();
  });
  heading.append(button);
  draw();
}
