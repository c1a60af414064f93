// The title bar's language control: the current flag and name, and a menu of all eleven.
import { elementScale } from '../layout/pointer';
import { setHelp } from '../shell/helpBubbles';
import { el } from '../widgets/dom';
import { flagImage } from './flags';
import { languages } from './languages';
import { currentLanguage, languageRecord, setLanguage, translate } from './translate';

export function LanguageMenu(): HTMLElement {
  const box = el('div', 'lang-box');
  const current = languageRecord();
  const button = el('button', 'lang-btn');
  button.type = 'button';
  button.setAttribute('aria-haspopup', 'menu');
  button.setAttribute('aria-expanded', 'false');
  setHelp(button, translate('Language'));
  button.append(flagImage(current.flag, 'lang-flag'), el('span', 'lang-name', current.nativeName), el('span', 'lang-caret', '\u25be'));

  const menu = el('div', 'lang-menu');
  menu.setAttribute('role', 'menu');
  menu.hidden = true;
  for (const language of languages) {
    const item = el('button', language.code === currentLanguage ? 'lang-item selected' : 'lang-item');
    item.type = 'button';
    item.setAttribute('role', 'menuitem');
    item.dataset.lang = language.code;
    item.append(flagImage(language.flag), el('span', 'lang-name', language.nativeName));
    if (language.code !== 'en') item.append(el('span', 'lang-en', language.englishName));
    item.addEventListener('click', () => {
      close();
      setLanguage(language.code);
    });
    menu.append(item);
  }
  box.append(button, menu);

  let open = false;
  function setOpen(next: boolean): void {
    open = next;
    menu.hidden = !open;
    button.classList.toggle('open', open);
    button.setAttribute('aria-expanded', String(open));
    if (open) keepInWindow();
  }
  // The menu hangs from the button's right edge; when the title bar has wrapped the button to the left,
  // it is moved right until it lies wholly inside the window.
  function keepInWindow(): void {
    menu.style.right = '';
    const r = menu.getBoundingClientRect();
    const scale = elementScale(menu) || 1;
    const margin = 4;
    const shift = r.left < margin ? margin - r.left : Math.min(0, window.innerWidth - margin - r.right);
    if (shift) menu.style.right = `${-shift / scale}px`;
  }
  const close = () => setOpen(false);
  button.addEventListener('click', () => setOpen(!open));
  // Caught before any other handler, so a press elsewhere closes the menu whatever it lands on.
  window.addEventListener('pointerdown', (event) => {
    if (open && !box.contains(event.target as Node)) close();
  }, true);
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && open) close();
  });
  return box;
}
