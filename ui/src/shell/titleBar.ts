// The title bar along the top of the window: brand, zoom, undo and the buttons that act on the whole page.
import { LanguageMenu } from '../i18n/languageMenu';
import type { LoadedPatch } from '../patches/library';
import { onLoadedPatchChange, readLoadedPatch } from '../patches/savePatchDialog';
import { translate } from '../i18n/translate';
import { onHistoryButtons, stepHistory } from '../store/history';
import { el } from '../widgets/dom';
import { LedButton } from '../widgets/frames';
import { setHelp } from './helpBubbles';
import { runMutate } from './mutate';
import { registerShortcut } from './shortcuts';
import { currentThemeId, findTheme, toggleBrightDark } from './theme';
import { onZoomChange, resetZoom, zoomIn, zoomOut, zoomPercentText } from './zoom';

// The dialogs that the title bar opens; a dialog not built yet has no button.
export interface TitleBarDialogs {
  save?: () => void;
  patches?: () => void;
  settings?: () => void;
  skins?: () => void;
  about?: () => void;
}

export interface TitleBarOptions {
  resetLayout: () => void;
  dialogs?: TitleBarDialogs;
}

function zoomGroup(): HTMLElement {
  const group = el('div', 'tb-zoom');
  group.setAttribute('role', 'group');
  setHelp(group, translate('Zoom the whole interface'));
  const button = (className: string, text: string, help: string, action: () => void) => {
    const b = el('button', className, text);
    b.type = 'button';
    b.tabIndex = -1;
    setHelp(b, help);
    b.addEventListener('click', () => void action());
    return b;
  };
  const out = button('zoom-btn zoom-out', '\u2212', translate('Zoom out') + translate(' (Ctrl+\u2212)'), zoomOut);
  const percent = button('zoom-pct', zoomPercentText(), translate('Reset zoom') + translate(' (Ctrl+0)'), resetZoom);
  const into = button('zoom-btn zoom-in', '+', translate('Zoom in') + translate(' (Ctrl++)'), zoomIn);
  const draw = (factor?: number) => {
    percent.textContent = zoomPercentText(factor);
    group.classList.toggle('zoomed', percent.textContent !== '100%');
  };
  onZoomChange(draw);
  draw();
  group.append(out, percent, into);
  return group;
}

interface BarButton {
  text: string;
  led: string;
  help?: string;
  extraClass?: string;
  key?: string;
  action: () => void;
}

function barButton(entry: BarButton): HTMLButtonElement {
  const button = LedButton(entry.text, entry.led, entry.extraClass);
  if (entry.help) setHelp(button, entry.help);
  button.addEventListener('click', entry.action);
  return button;
}

export function buildTitleBar(options: TitleBarOptions): HTMLElement {
  const dialogs = options.dialogs ?? {};
  const bar = el('div', 'titlebar');
  const left = el('div', 'titlebar-left');
  const current = el('div', 'tb-patch-name');
  setHelp(current, translate('The patch last loaded or saved'));
  const drawCurrent = (patch: LoadedPatch | null) => {
    current.textContent = patch?.name ?? '';
    current.hidden = !patch?.name;
  };
  onLoadedPatchChange(drawCurrent);
  drawCurrent(readLoadedPatch());
  left.append(el('div', 'brand', 'Tamberline'), current);
  const actions = el('div', 'titlebar-actions');

  const undo = barButton({ text: translate('Undo'), led: 'cyan', extraClass: 'tb-history tb-undo', help: translate('Undo') + translate(' (Ctrl+Z)'), action: () => stepHistory(-1) });
  const redo = barButton({ text: translate('Redo'), led: 'cyan', extraClass: 'tb-history tb-redo', help: translate('Redo') + translate(' (Ctrl+Shift+Z)'), action: () => stepHistory(1) });
  undo.disabled = redo.disabled = true;
  onHistoryButtons((canUndo, canRedo) => {
    undo.disabled = !canUndo;
    redo.disabled = !canRedo;
  });

  const dialogButton = (open: (() => void) | undefined, entry: Omit<BarButton, 'action'>): BarButton | null =>
    open ? { ...entry, action: open } : null;
  const save = dialogButton(dialogs.save, { text: translate('Save'), led: 'green', extraClass: 'tb-save', key: 'F1', help: translate('Save the current patch under a name, a category and a mood') });
  const mutate: BarButton = {
    text: translate('Mutate'), led: 'amber', extraClass: 'tb-mutate', key: 'F8', action: () => void runMutate(),
    help: translate('Nudge the current patch: tuning, cutoff, envelope times and effect depth. The oscillators, the filter type and the character stay.'),
  };
  const patches = dialogButton(dialogs.patches, { text: translate('Patches'), led: 'amber', extraClass: 'tb-patches', key: 'F2', help: translate('Browse every patch, by style, with favourites') });
  const settings = dialogButton(dialogs.settings, { text: translate('Settings'), led: 'cyan', extraClass: 'tb-settings', key: 'F3', help: translate('Audio device, MIDI input and tooltips') });
  const skins = dialogButton(dialogs.skins, { text: translate('Skins'), led: 'amber', extraClass: 'tb-skins', key: 'F10', help: translate('Choose the look of the interface') });
  const reset: BarButton = { text: translate('UI Reset'), led: 'cyan', extraClass: 'tb-reset', help: translate('Put every panel back in its default place and size'), action: options.resetLayout };
  const about = dialogButton(dialogs.about, { text: translate('About'), led: 'cyan', extraClass: 'tb-about', key: 'F4' });
  const brightDark: BarButton = {
    text: translate('Bright / Dark'), led: 'green', extraClass: 'tb-theme', key: 'F5', help: translate('Switch between the dark and bright skin'),
    action: () => toggleBrightDark(findTheme(currentThemeId())),
  };

  // Shown in this order; the function keys are registered in the order of their own table.
  const shown = [save, mutate, patches, settings, skins, reset, about, brightDark].filter((entry): entry is BarButton => entry !== null);
  const registration = [save, mutate, patches, settings, about, brightDark, skins];
  const elements = new Map(shown.map((entry) => [entry, barButton(entry)]));
  for (const entry of registration) {
    const button = entry && elements.get(entry);
    if (entry?.key && button) registerShortcut(button, entry.key, entry.text, entry.action);
  }

  actions.append(zoomGroup(), undo, redo, ...elements.values(), LanguageMenu());
  bar.append(left, actions);
  return bar;
}

// The "Keyboard" button goes first among the actions; its light follows the keyboard's fold.
export function addKeyboardButton(bar: HTMLElement, keyboard: { toggleFold(): void; isFolded(): boolean; onFoldChange(l: (folded: boolean) => void): void }): void {
  const button = LedButton(translate('Keyboard'), 'cyan', 'tb-keyboard');
  setHelp(button, translate('Show or hide the on-screen keyboard'));
  const draw = () => button.classList.toggle('on', !keyboard.isFolded());
  const toggle = () => keyboard.toggleFold();
  button.addEventListener('click', toggle);
  keyboard.onFoldChange(draw);
  draw();
  registerShortcut(button, 'F7', translate('Keyboard'), toggle);
  bar.querySelector('.titlebar-actions')?.prepend(button);
}
