// Settings: the audio output, the MIDI input, help bubbles and the soundbank password.
import { errorText, invokeCommand } from '../bridge/commands';
import { translate } from '../i18n/translate';
import { refreshAudioStatus, type AudioStatus } from '../shell/audioStatus';
import { helpBubblesEnabled, setHelp, setHelpBubbles } from '../shell/helpBubbles';
import { showStatus } from '../shell/status';
import { writeSetting } from '../store/settings';
import { setSoundbankPassword, soundbankPassword } from '../store/soundbankPassword';
import { el } from '../widgets/dom';
import { LedButton } from '../widgets/frames';
import { openModal } from './modal';

const textList = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);

// A drop-down of names; an empty list offers "None found", which names no device.
function deviceSelect(names: string[], chosen: string | null | undefined): HTMLSelectElement {
  const select = el('select', 'setting-select');
  if (!names.length) {
    const none = el('option', '', translate('None found'));
    none.value = '';
    select.append(none);
    return select;
  }
  for (const name of names) {
    const option = el('option', '', name);
    option.value = name;
    option.selected = name === chosen;
    select.append(option);
  }
  return select;
}

function row(caption: string, control: HTMLElement, className = ''): HTMLElement {
  const line = el('label', className ? `setting-row ${className}` : 'setting-row');
  line.append(el('span', 'setting-caption', caption), control);
  return line;
}

function passwordRow(): HTMLElement {
  const field = el('input', 'setting-input');
  field.type = 'password';
  field.autocomplete = 'new-password';
  setHelp(field, translate('Used to encrypt the .tam banks you export'));
  const renew = () => {
    field.placeholder = soundbankPassword() ? '\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022' : translate('None set');
  };
  renew();
  field.addEventListener('change', () => setSoundbankPassword(field.value));
  const save = LedButton(translate('Save'), 'green', 'small setting-save');
  save.addEventListener('click', () => {
    setSoundbankPassword(field.value);
    field.value = '';
    renew();
    showStatus(translate('Soundbank password saved'));
  });
  const box = el('div', 'setting-password');
  box.append(field, save);
  return row(translate('Soundbank password'), box, 'setting-password-row');
}

export async function SettingsDialog(): Promise<void> {
  const modal = openModal(translate('Settings'));
  modal.el.querySelector('.modal')!.classList.add('modal-settings');
  const [outputs, inputs] = await Promise.all([
    invokeCommand('list_audio_devices').then(textList, () => []),
    invokeCommand('list_midi_inputs').then(textList, () => []),
  ]);
  const status = await invokeCommand<AudioStatus>('audio_status').catch(() => null);
  const output = deviceSelect(outputs, status?.device);
  output.classList.add('setting-audio');
  const midi = deviceSelect(inputs, status?.midi?.device);
  midi.classList.add('setting-midi');
  const tooltips = el('input', 'setting-check');
  tooltips.type = 'checkbox';
  tooltips.checked = helpBubblesEnabled();
  setHelp(tooltips, translate('Show help bubbles when hovering over a control'));
  tooltips.addEventListener('change', () => setHelpBubbles(tooltips.checked));

  const foot = el('div', 'modal-foot');
  const cancel = LedButton(translate('Cancel'), 'red');
  const apply = LedButton(translate('Apply'), 'cyan', 'primary');
  cancel.addEventListener('click', () => modal.dismiss());
  apply.addEventListener('click', async () => {
    let refused = false;
    if (output.value) {
      try {
        await invokeCommand('set_audio_device', { name: output.value });
        writeSetting('audioDevice', output.value);
      } catch (e) {
        showStatus(errorText(e));
        refused = true;
      }
    }
    if (midi.value) {
      try {
        await invokeCommand('set_midi_input', { name: midi.value });
        writeSetting('midiInput', midi.value);
      } catch {
        // The MIDI thread keeps its port.
      }
    }
    modal.dismiss();
    // A refusal stays readable until the next regular status, instead of being overwritten at once.
    if (!refused) await refreshAudioStatus();
  });
  foot.append(cancel, apply);
  modal.body.append(
    row(translate('Audio output'), output),
    row(translate('MIDI input'), midi),
    row(translate('Tooltips'), tooltips, 'setting-check-row'),
    passwordRow(),
    foot,
  );
}
