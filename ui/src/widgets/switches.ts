// On/off keys: the pill-shaped section key and the small square switch. Neither sends anything itself.
import { translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import { showsValue } from '../layout/sectionInputs';
import { el } from './dom';

export interface SectionKeyOptions {
  on: boolean;
  label: string;
  // Shown in place of the On / Off word (the analog model keys show their model).
  text?: string;
  title?: string;
  guard?: (next: boolean) => boolean;
  onChange?: (on: boolean) => void;
}

export interface SectionKeyElement extends HTMLButtonElement {
  setOn(on: boolean): void;
}

export function SectionKey(options: SectionKeyOptions): SectionKeyElement {
  const key = el('button', 'section-key') as SectionKeyElement;
  key.type = 'button';
  const dot = el('span', 'section-key-dot');
  const word = el('span', 'section-key-word');
  key.append(dot, word);
  if (options.title) setHelp(key, options.title);
  let on = options.on;

  function draw(): void {
    const text = translate(on ? 'On' : 'Off');
    word.textContent = options.text ?? text;
    key.classList.toggle('on', on);
    key.classList.toggle('off', !on);
    key.setAttribute('aria-pressed', String(on));
    key.setAttribute('aria-label', `${options.label}: ${text}`);
    const heading = key.parentElement;
    const section = heading?.parentElement;
    if (heading?.tagName === 'H3' && section?.classList.contains('group')) section.classList.toggle('group-off', !on);
  }
  key.setOn = (next: boolean) => {
    on = next;
    draw();
  };
  showsValue(on, (next) => key.setOn(next as boolean));
  key.addEventListener('click', () => {
    const next = !on;
    if (options.guard && !options.guard(next)) return;
    on = next;
    draw();
    options.onChange?.(on);
  });
  draw();
  // Once placed in a heading the section's dimming follows the key.
  queueMicrotask(draw);
  return key;
}

export interface SquareSwitchOptions {
  on: boolean;
  title?: string;
  onChange?: (on: boolean) => void;
}

export interface SquareSwitchElement extends HTMLButtonElement {
  setOn(on: boolean): void;
}

export function SquareSwitch(options: SquareSwitchOptions): SquareSwitchElement {
  const button = el('button', 'sq-sw') as SquareSwitchElement;
  button.type = 'button';
  if (options.title) setHelp(button, options.title);
  let on = options.on;
  const draw = () => {
    button.classList.toggle('on', on);
    button.classList.toggle('off', !on);
    button.setAttribute('aria-pressed', String(on));
  };
  button.setOn = (next: boolean) => {
    on = next;
    draw();
  };
  showsValue(on, (next) => button.setOn(next as boolean));
  button.addEventListener('click', () => {
    on = !on;
    draw();
    options.onChange?.(on);
  });
  draw();
  return button;
}
