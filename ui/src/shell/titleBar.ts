// The title bar along the top of the window.
import { translate } from '../i18n/translate';
import { onHistoryButtons, stepHistory } from '../store/history';
import { setHelp } from './helpBubbles';
import { el } from '../widgets/dom';
import { LedButton } from '../widgets/frames';

export function buildTitleBar(resetLayout: () => void): HTMLElement {
  const bar = el('div', 'titlebar');
  const left = el('div', 'titlebar-left');
  left.append(el('div', 'brand', 'Tamberline'));
  const actions = el('div', 'titlebar-actions');
  const undo = LedButton(translate('Undo'), 'cyan', 'tb-history tb-undo');
  const redo = LedButton(translate('Redo'), 'cyan', 'tb-history tb-redo');
  setHelp(undo, translate('Undo') + translate(' (Ctrl+Z)'));
  setHelp(redo, translate('Redo') + translate(' (Ctrl+Shift+Z)'));
  undo.disabled = redo.disabled = true;
  undo.addEventListener('click', () => stepHistory(-1));
  redo.addEventListener('click', () => stepHistory(1));
  onHistoryButtons((canUndo, canRedo) => {
    undo.disabled = !canUndo;
    redo.disabled = !canRedo;
  });
  const reset = LedButton(translate('UI Reset'), 'cyan', 'tb-reset');
  setHelp(reset, translate('Put every panel back in its default place and size'));
  reset.addEventListener('click', resetLayout);
  actions.append(undo, redo, reset);
  bar.append(left, actions);
  return bar;
}
