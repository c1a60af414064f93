// The footer: the demonstration render, all notes off and the status line.
import { errorText, invokeCommand } from '../bridge/commands';
import { translate } from '../i18n/translate';
import { setHelp } from './helpBubbles';
import { attachStatusLine, showStatus } from './status';
import { el } from '../widgets/dom';
import { LedButton } from '../widgets/frames';

export function buildFooter(): HTMLElement {
  const footer = el('div', 'footer');
  const render = LedButton(translate('Render demo WAV'), 'cyan', 'primary');
  setHelp(render, translate('Write the current patch to a short WAV file, as a sound check'));
  render.addEventListener('click', async () => {
    const outPath = 'tamberline-demo.wav';
    try {
      await invokeCommand('render', { outPath });
      showStatus(translate('Rendered {path}', { path: outPath }));
    } catch (e) {
      showStatus(errorText(e));
    }
  });
  const allOff = LedButton(translate('All notes off'), 'red');
  setHelp(allOff, translate('Silence everything immediately'));
  allOff.addEventListener('click', () => void invokeCommand('all_notes_off').catch(() => {}));
  const status = el('span', 'muted status-line');
  status.setAttribute('role', 'status');
  attachStatusLine(status);
  footer.append(render, allOff, status);
  return footer;
}
