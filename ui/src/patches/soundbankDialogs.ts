// Soundbank export and import: one encrypted .tam file with a set of patches, a cover and optional terms.
import { errorText, invokeCommand, listenEvent } from '../bridge/commands';
import { busyOverlay } from '../dialogs/busyOverlay';
import { openModal } from '../dialogs/modal';
import { isSingular, translate } from '../i18n/translate';
import { showStatus } from '../shell/status';
import { soundbankPassword } from '../store/soundbankPassword';
import { readSetting, writeSetting } from '../store/settings';
import { isRecord } from '../store/synthParams';
import { el } from '../widgets/dom';
import { LedButton } from '../widgets/frames';
import { browserOpen, browserRefreshHook, setSoundbankHandlers, type ExportRequest } from './patchBrowser';

const unreadable = () => new Error(translate('This picture cannot be read'));
export const isPictureUrl = (v: unknown): v is string => typeof v === 'string' && v.startsWith('data:image/');

export async function cropCover(path: string): Promise<string> {
  const url = await invokeCommand<unknown>('read_image', { path });
  if (!isPictureUrl(url)) throw unreadable();
  const image = new Image();
  image.src = url;
  try {
    await image.decode();
  } catch {
    throw unreadable();
  }
  const w = image.naturalWidth;
  const h = image.naturalHeight;
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 1024;
  const g = canvas.getContext('2d');
  if (!w || !h || !g) throw unreadable();
  const s = Math.min(w, h);
  g.fillStyle = '#000';
  g.fillRect(0, 0, 1024, 1024);
  g.imageSmoothingEnabled = true;
  g.imageSmoothingQuality = 'high';
  g.drawImage(image, (w - s) / 2, (h - s) / 2, s, s, 0, 0, 1024, 1024);
  return canvas.toDataURL('image/jpeg', 0.9);
}

export function InfoDialog(title: string, text: string): void {
  const modal = openModal(title);
  modal.el.querySelector('.modal')!.classList.add('modal-info');
  const ok = LedButton(translate('OK'), 'cyan', 'primary');
  ok.addEventListener('click', () => modal.dismiss());
  const foot = el('div', 'modal-foot');
  foot.append(ok);
  modal.body.append(el('p', 'info-text', text), foot);
  ok.focus();
}

// Set by an open export dialog for the window's drop events.
let coverDrop: ((path: string) => void) | null = null;
let coverHighlight: ((on: boolean) => void) | null = null;

const pictureFile = /\.(png|jpe?g|webp|bmp|gif)$/i;
const bankFile = /\.tam$/i;

function field(caption: string, control: HTMLElement): HTMLElement {
  const label = el('label', 'tam-field');
  label.append(el('span', 'tam-caption', caption), control);
  return label;
}

export async function SoundbankExportDialog(request: ExportRequest): Promise<void> {
  if (!request.paths.length) return showStatus(translate('This folder has no patches to export'));
  const fallback = await invokeCommand<unknown>('default_export_dir').then((d) => (typeof d === 'string' ? d : ''), () => '');
  const modal = openModal(translate('Export soundbank'));
  modal.el.querySelector('.modal')!.classList.add('modal-tam');
  let cover: string | null = null;

  const coverBox = el('button', 'tam-cover tam-cover-edit');
  coverBox.type = 'button';
  coverBox.title = translate('Click to choose a picture, or drop one here. Square, ideally 2048 × 2048; saved at 1024 × 1024');
  const removeCover = LedButton(translate('Remove'), 'red', 'small tam-remove');
  const drawCover = () => {
    if (cover) {
      const img = el('img');
      img.alt = translate('Cover');
      img.src = cover;
      coverBox.replaceChildren(img);
    } else coverBox.replaceChildren(el('span', '', translate('Cover picture (optional): click or drop')));
    removeCover.hidden = !cover;
  };
  const takeCover = async (path: string) => {
    coverBox.classList.add('busy');
    try {
      cover = await cropCover(path);
      drawCover();
    } catch (e) {
      showStatus(e instanceof Error ? e.message : errorText(e));
    }
    coverBox.classList.remove('busy');
  };
  coverBox.addEventListener('click', async () => {
    try {
      const path = await invokeCommand<unknown>('pick_image_file');
      if (typeof path === 'string' && path) await takeCover(path);
    } catch (e) {
      showStatus(errorText(e));
    }
  });
  removeCover.addEventListener('click', () => { cover = null; drawCover(); });
  drawCover();

  const nameInput = el('input', 'setting-input tam-name');
  nameInput.value = request.name;
  const author = el('input', 'setting-input tam-author-field');
  author.value = readSetting<unknown>('tamAuthor', '') as string || '';
  author.placeholder = translate('Your name, or your studio’s');
  const description = el('textarea', 'setting-input tam-description');
  description.rows = 3;
  description.placeholder = translate('What is in this bank, who it is for…');
  const password = el('input', 'setting-input tam-password');
  const confirm = el('input', 'setting-input tam-password2');
  for (const p of [password, confirm]) {
    p.type = 'password';
    p.autocomplete = 'new-password';
    p.value = soundbankPassword();
  }
  password.placeholder = translate('Password');
  confirm.placeholder = translate('Password again');
  if (request.factory) {
    password.disabled = confirm.disabled = true;
    password.value = confirm.value = '';
    password.placeholder = translate('Factory patches use the built-in key');
    confirm.placeholder = '';
  }
  const legalOn = el('input', 'tam-legal-on');
  legalOn.type = 'checkbox';
  legalOn.checked = readSetting<unknown>('tamLegalOn', false) === true;
  const legal = el('textarea', 'setting-input tam-legal');
  legal.rows = 7;
  legal.placeholder = translate('Terms of use: licence, what the buyer may and may not do…');
  const storedLegal = readSetting<unknown>('tamLegalText', '');
  legal.value = typeof storedLegal === 'string' ? storedLegal : '';
  const drawLegal = () => { legal.hidden = !legalOn.checked; };
  legalOn.addEventListener('change', drawLegal);
  drawLegal();
  const legalLabel = el('label', 'tam-check');
  legalLabel.append(legalOn, el('span', '', translate('Attach a legal statement (the buyer must approve it to import)')));
  const storedDir = readSetting<unknown>('tamExportDir', '');
  const destination = el('input', 'setting-input tam-destination');
  destination.value = (typeof storedDir === 'string' && storedDir) || fallback;
  const browse = LedButton(translate('Browse…'), 'amber', 'small tam-browse');
  browse.addEventListener('click', async () => {
    try {
      const chosen = await invokeCommand<unknown>('pick_folder', { start: destination.value.trim() || fallback || null });
      if (typeof chosen === 'string' && chosen) destination.value = chosen;
    } catch (e) {
      showStatus(errorText(e));
    }
  });
  const destinationRow = el('div', 'tam-row');
  destinationRow.append(destination, browse);

  const errorLine = el('div', 'tam-error');
  const cancel = LedButton(translate('Cancel'), 'red');
  const exportButton = LedButton(translate('Export'), 'green', 'primary');
  cancel.addEventListener('click', () => modal.dismiss());
  const refuse = (text: string, focus: HTMLElement) => { errorLine.textContent = text; focus.focus(); };
  exportButton.addEventListener('click', async () => {
    errorLine.textContent = '';
    const name = nameInput.value.trim();
    if (!name) return refuse(translate('Give the soundbank a name.'), nameInput);
    if (!request.factory && !password.value.trim()) return refuse(translate('A password is required: the bank is encrypted with it.'), password);
    if (!request.factory && password.value !== confirm.value) return refuse(translate('The two passwords differ.'), confirm);
    if (legalOn.checked && !legal.value.trim()) return refuse(translate('Write the legal statement, or untick it.'), legal);
    writeSetting('tamAuthor', author.value.trim());
    writeSetting('tamLegalOn', legalOn.checked);
    if (legal.value.trim()) writeSetting('tamLegalText', legal.value);
    writeSetting('tamExportDir', destination.value.trim());
    exportButton.disabled = true;
    busyOverlay.begin();
    busyOverlay.set(translate('Exporting the soundbank'), 0);
    try {
      const answer = await invokeCommand<unknown>('export_tam', {
        name, paths: request.paths, category: null, kind: request.factory ? 'factory' : 'user',
        password: request.factory ? null : password.value, description: description.value.trim() || null,
        legal: legalOn.checked ? legal.value : null, destination: destination.value.trim() || null,
        author: author.value.trim() || null, cover,
      });
      const path = typeof answer === 'string' ? answer : String((answer as { path?: unknown })?.path ?? '');
      modal.dismiss();
      showStatus(translate('Exported to {path}', { path }));
    } catch (e) {
      errorLine.textContent = errorText(e);
      exportButton.disabled = false;
    }
    busyOverlay.end();
  });

  const head = el('div', 'tam-head');
  const coverColumn = el('div', 'tam-cover-column');
  coverColumn.append(coverBox, removeCover);
  const headFields = el('div', 'tam-head-fields');
  headFields.append(field(translate('Soundbank name'), nameInput), field(translate('Author'), author));
  head.append(coverColumn, headFields);
  const foot = el('div', 'modal-foot');
  foot.append(cancel, exportButton);
  modal.body.append(el('p', 'tam-intro', translate(isSingular(request.paths.length) ? '{n} patch will be packed into one encrypted .tam soundbank.' : '{n} patches will be packed into one encrypted .tam soundbank.', { n: request.paths.length })),
    head, field(translate('Description'), description), field(translate('Password'), password), field(translate('Confirm password'), confirm),
    legalLabel, legal, field(translate('Destination folder'), destinationRow), errorLine, foot);
  nameInput.focus();
  nameInput.select();

  const drop = (path: string) => void takeCover(path);
  const highlight = (on: boolean) => coverBox.classList.toggle('drop-over', on);
  coverDrop = drop;
  coverHighlight = highlight;
  const watch = setInterval(() => {
    if (modal.el.isConnected) return;
    clearInterval(watch);
    if (coverDrop === drop) coverDrop = null;
    if (coverHighlight === highlight) coverHighlight = null;
  }, 500);
}

interface Inspection { name: string; count: number; author: string; cover: string | null; description: string; legal: string | null }

function readInspection(answer: unknown): Inspection {
  const r = isRecord(answer) ? answer : {};
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  return {
    name: text(r.name), count: Number(r.count) || 0, author: text(r.author), cover: isPictureUrl(r.cover) ? r.cover : null,
    description: text(r.description), legal: typeof r.legal === 'string' ? r.legal : null,
  };
}

export async function importSoundbank(given?: string): Promise<void> {
  let path = given;
  if (!path) {
    try {
      const picked = await invokeCommand<unknown>('pick_tam_file');
      if (typeof picked !== 'string' || !picked) return;
      path = picked;
    } catch (e) {
      return showStatus(errorText(e));
    }
  }
  let bank: Inspection;
  try {
    bank = readInspection(await invokeCommand('inspect_tam', { path }));
  } catch (e) {
    return InfoDialog(translate('Not a Tamberline soundbank'), translate('This file cannot be imported: {why}', { why: errorText(e) }));
  }
  const modal = openModal(translate('Import soundbank'));
  modal.el.querySelector('.modal')!.classList.add('modal-tam');
  const head = el('div', 'tam-head');
  if (bank.cover) {
    const box = el('div', 'tam-cover');
    const img = el('img');
    img.alt = translate('Cover');
    img.src = bank.cover;
    box.append(img);
    head.append(box);
  }
  const about = el('div', 'tam-head-fields');
  about.append(el('div', 'tam-title', bank.name));
  if (bank.author) about.append(el('div', 'tam-author', translate('by {author}', { author: bank.author })));
  about.append(el('div', 'tam-count', translate(isSingular(bank.count) ? '{n} patch · will be added to Users › {bank}' : '{n} patches · will be added to Users › {bank}', { n: bank.count, bank: bank.name })));
  head.append(about);
  modal.body.append(head);
  if (bank.description.trim()) modal.body.append(el('div', 'tam-description-text', bank.description));
  const password = el('input', 'setting-input tam-password');
  password.type = 'password';
  password.autocomplete = 'off';
  password.placeholder = translate('Password');
  modal.body.append(field(translate('Password'), password));
  let approved = bank.legal === null;
  const importButton = LedButton(translate('Import'), 'green', 'primary');
  const evaluate = () => { importButton.disabled = !(approved && password.value.trim()); };
  if (bank.legal !== null) {
    const terms = el('div', 'tam-terms', bank.legal);
    terms.tabIndex = 0;
    const sign = LedButton(translate('I approve'), 'amber', 'tam-sign');
    sign.addEventListener('click', () => {
      approved = !approved;
      sign.classList.toggle('signed', approved);
      sign.textContent = approved ? translate('✓ Approved') : translate('I approve');
      evaluate();
    });
    modal.body.append(el('div', 'tam-caption', translate('Legal statement')), terms,
      el('p', 'tam-note', translate('This soundbank comes with terms of use. Read them, then click I approve to import it.')), sign);
  }
  const errorLine = el('div', 'tam-error');
  const cancel = LedButton(translate('Cancel'), 'red');
  cancel.addEventListener('click', () => modal.dismiss());
  password.addEventListener('input', evaluate);
  password.addEventListener('keydown', (event) => { if (event.key === 'Enter' && !importButton.disabled) importButton.click(); });
  importButton.addEventListener('click', async () => {
    errorLine.textContent = '';
    importButton.disabled = true;
    busyOverlay.begin();
    busyOverlay.set(translate('Importing the soundbank'), 0);
    try {
      const answer = await invokeCommand<unknown>('import_tam', { path, password: password.value, approved: bank.legal });
      const r = isRecord(answer) ? answer : {};
      const name = typeof r.bank === 'string' ? r.bank : bank.name;
      modal.dismiss();
      showStatus(translate(isSingular(Number(r.written) || 0) ? 'Imported {n} patch from {bank}' : 'Imported {n} patches from {bank}', { n: Number(r.written) || 0, bank: name }));
      // The folder the import claimed: the name made a file name, with " 2", … where it was taken.
      browserRefreshHook?.(typeof r.folder === 'string' ? r.folder : `Users/${name}`);
    } catch (e) {
      errorLine.textContent = errorText(e);
      evaluate();
    }
    busyOverlay.end();
  });
  const foot = el('div', 'modal-foot');
  foot.append(cancel, importButton);
  modal.body.append(errorLine, foot);
  evaluate();
  password.focus();
}

const droppedPaths = (payload: unknown): string[] => {
  const list = Array.isArray(payload) ? payload : isRecord(payload) && Array.isArray(payload.paths) ? payload.paths : [];
  return list.filter((p): p is string => typeof p === 'string');
};

// A drop on the window: a picture for an open export dialog, else a soundbank to import.
export function routeDrop(payload: unknown): void {
  coverHighlight?.(false);
  const paths = droppedPaths(payload);
  const picture = paths.find((p) => pictureFile.test(p));
  if (coverDrop && picture) return coverDrop(picture);
  const tam = paths.find((p) => bankFile.test(p));
  if (tam) return void importSoundbank(tam);
  if (paths.length && browserOpen()) showStatus(translate('Drop a .tam soundbank to import it'));
}

export async function installSoundbankDrops(): Promise<void> {
  setSoundbankHandlers({ exportBank: (r) => void SoundbankExportDialog(r), importBank: () => void importSoundbank() });
  await listenEvent('shell:drag-enter', () => coverHighlight?.(true)).catch(() => {});
  await listenEvent('shell:drag-leave', () => coverHighlight?.(false)).catch(() => {});
  await listenEvent('shell:drag-drop', routeDrop).catch(() => {});
}
