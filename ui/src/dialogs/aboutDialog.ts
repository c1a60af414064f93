// About: the product, its version and the way to its web site.
import { openLink } from '../bridge/livePlay';
import { appVersion } from '../bridge/transport';
import { translate } from '../i18n/translate';
import { el } from '../widgets/dom';
import { LedButton } from '../widgets/frames';
import { openModal } from './modal';

export const productSite = 'https://tamberline.app';

export async function AboutDialog(): Promise<void> {
  const version = await appVersion().catch(() => null);
  const modal = openModal(translate('About Tamberline'));
  modal.el.querySelector('.modal')!.classList.add('modal-about');
  const column = el('div', 'about-box');
  const credits = el('div', 'about-copy');
  credits.append(
    el('p', '', translate('Wavetable and FM synthesizer')),
    el('p', '', translate('Sound engine, patches and interface by the Tamberline team')),
    el('p', '', translate('Fonts under the SIL Open Font License and the Apache License')),
  );
  const link = el('button', 'btn about-link', new URL(productSite).host);
  link.type = 'button';
  link.addEventListener('click', () => openLink(productSite));
  column.append(
    el('div', 'about-caption', translate('About')),
    el('div', 'about-name', 'Tamberline'),
    el('div', 'about-version', version ? translate('Version {v}', { v: version }) : translate('Version unknown')),
    el('hr', 'about-rule'),
    credits,
    link,
  );
  const foot = el('div', 'modal-foot');
  const close = LedButton(translate('Close'), 'cyan', 'primary');
  close.addEventListener('click', () => modal.dismiss());
  foot.append(close);
  modal.body.append(column, foot);
}
