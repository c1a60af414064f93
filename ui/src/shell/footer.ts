// The footer: the demonstration render, all notes off and the status line.
import { errorText, invokeCommand } from '../bridge/commands';
import { translate } from '../i18n/translate';
import { setHelp } from './helpBubbles';
import { attachStatusLine, showStatus } from './status';
import { el } from '../widgets/dom';
import { LedButton } from '../widgets/frames';

// The back end writes it relative to the program's working folder.
export const demoWavPath = 'tamberline-demo.wav';

export function buildFooter(keyboard: { allOff(): void }): HTMLElement {
  const footer = el('div', 'footer');
  const render = LedButton(translate('Render demo WAV'), 'cyan', 'primary tb-render');
  setHelp(render, translate('Write the current patch to a short WAV file, as a sound check'));
  render.addEventListener('click', async () => {
    try {
      await invokeCommand('render', { outPath: demoWavPath });
      showStatus(translate('Rendered {path}', { path: demoWavPath }));
    } catch (e) {
      showStatus(errorText(e));
    }
  });
  const allOff = LedButton(translate('All notes off'), 'red', 'tb-all-off');
  setHelp(allOff, translate('Silence everything immediately'));
  allOff.addEventListener('click', () => keyboard.allOff());
  const status = el('span', 'muted status-line');
  status.setAttribute('role', 'status');
  attachStatusLine(status);
  footer.append(render, allOff, status);
  return footer;
}
