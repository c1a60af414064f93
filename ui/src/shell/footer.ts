// The footer: the demonstration render, all notes off and the status line.
import { errorText, invokeCommand } from '../bridge/commands';
import { translate } from '../i18n/translate';
import { setHelp } from './helpBubbles';
import { attachStatusLine, showStatus } from './status';
import { el } from '../widgets/dom';
import { LedButton } from '../widgets/frames';

// Written into the default export folder: the working folder of a program started from a menu
// is unknown and may not be writable.
export const demoWavName = 'tamberline-demo.wav';

export function demoWavPath(folder: string): string {
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder.endsWith(separator) ? folder + demoWavName : folder + separator + demoWavName;
}

export function buildFooter(keyboard: { allOff(): void }): HTMLElement {
  const footer = el('div', 'footer');
  const render = LedButton(translate('Render demo WAV'), 'cyan', 'primary tb-render');
  setHelp(render, translate('Write the current patch to a short WAV file, as a sound check'));
  render.addEventListener('click', async () => {
    try {
      const path = demoWavPath(await invokeCommand<string>('default_export_dir'));
      await invokeCommand('render', { outPath: path });
      showStatus(translate('Rendered {path}', { path }));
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
