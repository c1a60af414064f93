// Skins: a swatch per built-in theme; a click previews it, Apply stores it, anything else puts the old one back.
import { translate } from '../i18n/translate';
import { builtinThemes, chooseTheme, currentTheme, previewTheme } from '../shell/theme';
import { el } from '../widgets/dom';
import { LedButton } from '../widgets/frames';
import { openModal } from './modal';

export function SkinsDialog(): void {
  const before = currentTheme().id;
  let picked = before;
  const modal = openModal(translate('Skins'), () => previewTheme(before));
  modal.el.querySelector('.modal')!.classList.add('modal-skins');
  const grid = el('div', 'skin-grid');
  for (const theme of builtinThemes) {
    const swatch = el('button', 'skin-swatch');
    swatch.type = 'button';
    swatch.dataset.skin = theme.id;
    swatch.classList.toggle('selected', theme.id === before);
    const chip = el('span', 'skin-chip');
    chip.style.background = theme.vars['app-bg'] || theme.vars.bg || '#000';
    const dot = el('span', 'skin-dot');
    dot.style.background = theme.vars.accent || '#fff';
    chip.append(dot);
    swatch.append(chip, el('span', 'skin-name', theme.name));
    swatch.addEventListener('click', () => {
      picked = theme.id;
      previewTheme(theme.id);
      grid.querySelector('.skin-swatch.selected')?.classList.remove('selected');
      swatch.classList.add('selected');
    });
    grid.append(swatch);
  }
  const foot = el('div', 'modal-foot');
  const cancel = LedButton(translate('Cancel'), 'red');
  const apply = LedButton(translate('Apply'), 'cyan', 'primary');
  cancel.addEventListener('click', () => modal.close());
  apply.addEventListener('click', () => {
    chooseTheme(picked);
    modal.dismiss();
  });
  foot.append(cancel, apply);
  modal.body.append(grid, foot);
  grid.querySelector<HTMLElement>('.skin-swatch.selected')?.scrollIntoView({ block: 'nearest' });
}
