// Writes the working patch into one of the user's folders.
import { errorText, invokeCommand } from '../bridge/commands';
import { askTextDialog, openModal } from '../dialogs/modal';
import { translate } from '../i18n/translate';
import { showStatus } from '../shell/status';
import { uiDefaultParams } from '../store/defaults';
import { getWorkingPatch } from '../store/patchStore';
import { readSetting, writeSetting } from '../store/settings';
import { el } from '../widgets/dom';
import { LedButton } from '../widgets/frames';
import { patchCategories, patchMoods, type LoadedPatch } from './library';

export function readLoadedPatch(): LoadedPatch | null {
  const stored = readSetting<unknown>('loadedPatch', null);
  if (typeof stored !== 'object' || stored === null) return null;
  const r = stored as Record<string, unknown>;
  if (typeof r.name !== 'string') return null;
  const patch: LoadedPatch = { name: r.name, category: String(r.category ?? ''), mood: String(r.mood ?? ''), owned: r.owned === true };
  if (typeof r.path === 'string' && r.path) patch.path = r.path;
  return patch;
}

const loadedListeners: ((patch: LoadedPatch | null) => void)[] = [];

export function onLoadedPatchChange(listener: (patch: LoadedPatch | null) => void): void {
  loadedListeners.push(listener);
}

export function writeLoadedPatch(patch: LoadedPatch | null): void {
  writeSetting('loadedPatch', patch);
  for (const listener of loadedListeners) listener(patch);
}

// The user's file may have gone since it was loaded (deleted, or a data folder of another day): only a file
// that is still there is offered for overwriting. A stored patch from before paths were kept is looked up.
async function ownFileExists(loaded: LoadedPatch): Promise<boolean> {
  try {
    if (loaded.path) {
      await invokeCommand('load_tampatch', { path: loaded.path });
      return true;
    }
    const entries = await invokeCommand<unknown>('list_tampatches');
    return Array.isArray(entries) && entries.some((e: Record<string, unknown>) =>
      e?.owned === true && e.name === loaded.name && e.category === loaded.category);
  } catch {
    return false;
  }
}

const folderNames = (answer: unknown): string[] =>
  Array.isArray(answer) ? answer.map((f) => (typeof f === 'string' ? f : String((f as { name?: unknown })?.name ?? ''))).filter(Boolean) : [];

let opening = false;

export async function SavePatchDialog(): Promise<void> {
  if (opening) return;
  const loaded = readLoadedPatch();
  const working = getWorkingPatch();
  const given = typeof working?.patchName === 'string' ? working.patchName : '';
  const continuing = loaded !== null && (given === '' || given === loaded.name);
  opening = true;
  const overwrites = continuing && loaded!.owned && (await ownFileExists(loaded!));
  opening = false;
  const modal = openModal(translate('Save patch'));
  modal.el.querySelector('.modal')!.classList.add('modal-save');
  // A patch of the user's own whose file is gone is saved anew under its name and folder.
  const heading = !continuing || (loaded!.owned && !overwrites) ? translate('Save your patch') : overwrites
    ? translate('Save {name} (overwrites your patch)', { name: loaded!.name })
    : translate('Save {name} as your own copy (factory patches are not changed)', { name: loaded!.name });
  const nameInput = el('input', 'setting-input sp-name');
  nameInput.value = (continuing ? loaded!.name : given) || 'My patch';
  const folderSelect = el('select', 'setting-select sp-folder');
  const moodSelect = el('select', 'setting-select sp-mood');
  for (const mood of patchMoods) moodSelect.append(new Option(mood, mood));
  moodSelect.value = continuing && (patchMoods as readonly string[]).includes(loaded!.mood) ? loaded!.mood : 'Bright';
  // Until the user picks a folder, a rebuilt list selects as the dialog opened: the loaded patch's folder, else the first.
  let picked = false;
  folderSelect.addEventListener('change', () => { picked = true; });
  const fillFolders = (users: string[], choose?: string) => {
    const keep = choose ?? (picked ? folderSelect.value : continuing ? loaded!.category : '');
    const options = [...new Set([...(continuing && loaded!.category ? [loaded!.category] : []), ...users, ...patchCategories])];
    folderSelect.replaceChildren(...options.map((o) => new Option(o, o)));
    folderSelect.value = keep && options.includes(keep) ? keep : options[0];
  };
  fillFolders([], continuing ? loaded!.category : undefined);
  const listFolders = () => invokeCommand('list_user_folders').then(folderNames);
  void listFolders().then((users) => fillFolders(users), () => {});
  const newFolder = LedButton(translate('New folder…'), 'cyan', 'small sp-new-folder');
  newFolder.addEventListener('click', async () => {
    const name = await askTextDialog(translate('New folder'), translate('Folder name'), 'My Patches', translate('Create'));
    if (name === null || !name.trim()) return;
    try {
      const answer = await invokeCommand<unknown>('create_user_folder', { name });
      const created = typeof answer === 'string' ? answer : String((answer as { name?: unknown })?.name ?? name.trim());
      fillFolders(await listFolders().catch(() => []), created);
      showStatus(translate('Folder {name} created', { name: created }));
    } catch (e) {
      showStatus(errorText(e));
    }
  });
  const field = (caption: string, ...control: HTMLElement[]) => {
    const label = el('label', 'sp-field');
    label.append(el('span', 'sp-caption', caption), ...control);
    return label;
  };
  const cancel = LedButton(translate('Cancel'), 'red');
  const save = LedButton(translate('Save'), 'green', 'primary');
  cancel.addEventListener('click', () => modal.dismiss());
  save.addEventListener('click', async () => {
    const name = nameInput.value.trim();
    if (!name) return;
    const folder = folderSelect.value;
    const mood = moodSelect.value;
    try {
      const path = await invokeCommand<unknown>('save_patch', { name, folder, mood, paramsJson: JSON.stringify(getWorkingPatch() ?? uiDefaultParams) });
      showStatus(translate('Saved {name}', { name }));
      writeLoadedPatch({ name, category: folder, mood, owned: true, ...(typeof path === 'string' && path ? { path } : {}) });
      modal.dismiss();
    } catch (e) {
      showStatus(errorText(e));
    }
  });
  nameInput.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') { event.preventDefault(); save.click(); }
  });
  const foot = el('div', 'modal-foot');
  foot.append(cancel, save);
  const folderRow = el('div', 'sp-folder-row');
  folderRow.append(folderSelect, newFolder);
  modal.body.append(el('p', 'sp-heading', heading), field(translate('Name'), nameInput), field(translate('Users folder'), folderRow),
    field(translate('Mood'), moodSelect), foot);
  nameInput.select();
  save.focus();
}
