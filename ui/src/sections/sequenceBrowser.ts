// The sequence library's dialogs: the browser that auditions, keeps or restores, and the save / rename dialog.
import { errorText, invokeCommand } from '../bridge/commands';
import { confirmDialog, openModal } from '../dialogs/modal';
import { translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import { showStatus } from '../shell/status';
import { getWorkingPatch } from '../store/patchStore';
import { copyRecord } from '../store/synthParams';
import { el } from '../widgets/dom';
import { LedButton } from '../widgets/frames';
import { applySequence, type SeqRecord } from './sequenceRecord';

export interface SequenceEntry {
  id: string;
  name: string;
  genre: string;
  origin: string;
}

type OriginFilter = 'all' | 'factory' | 'user';
const allGenres = 'All';
const previewNote = 48;

export function originTag(origin: unknown): string {
  if (origin === 'factory') return translate('Factory Seq');
  if (origin === 'user') return translate('User Seq');
  return '';
}

async function listSequences(): Promise<SequenceEntry[]> {
  return invokeCommand<SequenceEntry[]>('list_sequences');
}

export function openSequenceBrowser(done: (kept: boolean) => void): void {
  const opened = getWorkingPatch()?.seq;
  const before = opened ? (copyRecord(opened) as SeqRecord) : null;
  let entries: SequenceEntry[] = [];
  let origin: OriginFilter = 'all';
  let genre = allGenres;
  let search = '';
  let selected: string | null = null;
  let held: number | null = null;
  let kept = false;

  const releaseNote = () => {
    if (held === null) return;
    const note = held;
    held = null;
    preview.classList.remove('on');
    invokeCommand('note_off', { note }).catch(() => {});
  };
  const modal = openModal(translate('Sequences'), () => {
    releaseNote();
    const finish = () => done(false);
    if (!kept && before) {
      applySequence(before)
        .then(() => showStatus(translate('Cancelled')))
        .catch((e) => showStatus(errorText(e)))
        .finally(finish);
    } else finish();
  });
  modal.el.querySelector('.modal')!.classList.add('seq-browser');

  const bar = el('div', 'seq-browser-bar');
  const originButtons = ([['all', translate('All')], ['factory', translate('Factory Seq')], ['user', translate('User Seq')]] as [OriginFilter, string][]).map(
    ([value, label]) => {
      const button = LedButton(label, 'cyan', 'small seq-origin');
      button.dataset.origin = value;
      button.addEventListener('click', () => {
        origin = value;
        draw();
      });
      return button;
    },
  );
  const searchField = el('input', 'seq-search');
  searchField.type = 'search';
  searchField.placeholder = translate('Search');
  searchField.addEventListener('input', () => {
    search = searchField.value.trim().toLowerCase();
    draw();
  });
  const preview = LedButton(translate('Preview'), 'amber', 'small seq-preview');
  setHelp(preview, translate('Hold a note so the sequence plays while you browse'));
  preview.addEventListener('click', () => {
    if (held !== null) return releaseNote();
    held = previewNote;
    preview.classList.add('on');
    invokeCommand('note_on', { note: previewNote, velocity: 0.9 }).catch((e) => showStatus(errorText(e)));
  });
  bar.append(...originButtons, searchField, preview);

  const columns = el('div', 'seq-browser-cols');
  const genreList = el('div', 'seq-genres');
  const entryList = el('div', 'seq-entries');
  columns.append(genreList, entryList);
  const foot = el('div', 'modal-foot');
  const cancel = LedButton(translate('Cancel'), 'red');
  const keep = LedButton(translate('Keep'), 'cyan', 'primary');
  cancel.addEventListener('click', () => modal.close());
  keep.addEventListener('click', () => doKeep());
  foot.append(cancel, keep);
  modal.body.append(bar, columns, foot);
  searchField.focus();

  function doKeep(): void {
    kept = true;
    releaseNote();
    modal.dismiss();
    if (selected !== null) {
      const entry = entries.find((e) => e.id === selected);
      showStatus(translate('Sequence: {name}', { name: entry?.name ?? '' }));
    }
    done(true);
  }

  const passesOrigin = (e: SequenceEntry) => origin === 'all' || e.origin === origin;

  async function audition(entry: SequenceEntry): Promise<boolean> {
    try {
      const seq = await invokeCommand<SeqRecord>('get_sequence', { id: entry.id });
      seq.enabled = true;
      await applySequence(seq);
      selected = entry.id;
      drawEntries();
      showStatus(translate('Sequence: {name} (auditioning)', { name: entry.name }));
      return true;
    } catch (e) {
      showStatus(errorText(e));
      return false;
    }
  }

  async function reload(): Promise<void> {
    entries = await listSequences();
  }

  async function rename(entry: SequenceEntry): Promise<void> {
    const result = await openSequenceSave(translate('Rename sequence'), entry.name, entry.genre);
    if (!result) return;
    try {
      const answer = await invokeCommand<SequenceEntry>('rename_sequence', { id: entry.id, name: result.name, genre: result.genre });
      if (selected === entry.id) selected = answer.id;
      await reload().catch(() => {});
      draw();
      showStatus(translate('Renamed to {name}', { name: answer.name }));
    } catch (e) {
      showStatus(errorText(e));
    }
  }

  async function remove(entry: SequenceEntry): Promise<void> {
    const yes = await confirmDialog(translate('Remove sequence'), translate('Remove "{name}"? This cannot be undone.', { name: entry.name }), translate('Remove'));
    if (!yes) return;
    try {
      await invokeCommand('delete_sequence', { id: entry.id });
      if (selected === entry.id) selected = null;
      await reload().catch(() => {});
      draw();
      showStatus(translate('Removed {name}', { name: entry.name }));
    } catch (e) {
      showStatus(errorText(e));
    }
  }

  function drawGenres(): void {
    const shown = entries.filter(passesOrigin);
    const genres: string[] = [];
    for (const e of shown) if (!genres.includes(e.genre)) genres.push(e.genre);
    const buttons = [allGenres, ...genres].map((g) => {
      const count = g === allGenres ? shown.length : shown.filter((e) => e.genre === g).length;
      const button = el('button', 'seq-genre', `${g === allGenres ? translate('All') : g} (${count})`);
      button.type = 'button';
      button.dataset.genre = g;
      button.classList.toggle('selected', g === genre);
      button.addEventListener('click', () => {
        genre = g;
        draw();
      });
      return button;
    });
    genreList.replaceChildren(...buttons);
  }

  function drawEntries(): void {
    const shown = entries.filter(
      (e) => passesOrigin(e) && (genre === allGenres || e.genre === genre) &&
        (search === '' || e.name.toLowerCase().includes(search) || e.genre.toLowerCase().includes(search)),
    );
    if (!shown.length) {
      entryList.replaceChildren(
        el('div', 'seq-empty', origin === 'user' ? translate('No user sequences yet: save one from the Sequencer.') : translate('Nothing matches')),
      );
      return;
    }
    entryList.replaceChildren(
      ...shown.map((entry) => {
        const row = el('div', 'seq-entry');
        row.classList.toggle('selected', entry.id === selected);
        row.dataset.id = entry.id;
        const name = el('button', 'seq-entry-name', entry.name);
        name.type = 'button';
        setHelp(name, translate('Listen to {name}', { name: entry.name }));
        name.addEventListener('click', () => void audition(entry));
        name.addEventListener('dblclick', async () => {
          if (await audition(entry)) doKeep();
        });
        row.append(name, el('span', 'seq-entry-genre', entry.genre), el('span', `seq-tag ${entry.origin}`, originTag(entry.origin)));
        if (entry.origin === 'user') {
          const renameButton = el('button', 'btn small seq-rename', '\u270e');
          renameButton.type = 'button';
          setHelp(renameButton, translate('Rename or move {name}', { name: entry.name }));
          renameButton.addEventListener('click', () => void rename(entry));
          const removeButton = el('button', 'btn small seq-remove', '\u2715');
          removeButton.type = 'button';
          setHelp(removeButton, translate('Remove {name}', { name: entry.name }));
          removeButton.addEventListener('click', () => void remove(entry));
          row.append(renameButton, removeButton);
        }
        return row;
      }),
    );
  }

  function draw(): void {
    originButtons.forEach((b) => b.classList.toggle('on', b.dataset.origin === origin));
    drawGenres();
    drawEntries();
  }

  draw();
  reload()
    .catch((e) => showStatus(errorText(e)))
    .finally(draw);
}

async function collectGenres(): Promise<string[]> {
  const genres: string[] = [];
  try {
    genres.push(...(await invokeCommand<string[]>('sequence_genres')));
    for (const entry of await listSequences()) if (!genres.includes(entry.genre)) genres.push(entry.genre);
  } catch {
    // What was collected before the failure is offered.
  }
  return genres;
}

export async function openSequenceSave(title: string, name: string, genre: string): Promise<{ name: string; genre: string } | null> {
  const genres = await collectGenres();
  return new Promise((resolve) => {
    let answered = false;
    const answer = (value: { name: string; genre: string } | null) => {
      if (answered) return;
      answered = true;
      modal.dismiss();
      resolve(value);
    };
    const modal = openModal(title, () => answer(null));
    modal.el.querySelector('.modal')!.classList.add('seq-save');
    const newGenre = '\u0000new';
    const nameField = el('input', 'seq-save-name');
    nameField.type = 'text';
    nameField.value = name;
    nameField.placeholder = translate('Sequence name');
    const genreList = el('select', 'setting-select seq-save-genre');
    for (const g of genres) {
      const option = el('option', '', g);
      option.value = g;
      genreList.append(option);
    }
    const other = el('option', '', translate('New genre\u2026'));
    other.value = newGenre;
    genreList.append(other);
    const genreField = el('input', 'seq-save-new-genre');
    genreField.type = 'text';
    genreField.placeholder = translate('Genre name');
    if (genre !== '' && !genres.includes(genre)) {
      genreList.value = newGenre;
      genreField.value = genre;
    } else if (genre !== '') genreList.value = genre;
    const showNewGenre = () => {
      genreField.hidden = genreList.value !== newGenre;
    };
    genreList.addEventListener('change', () => {
      showNewGenre();
      if (!genreField.hidden) genreField.focus();
    });
    showNewGenre();

    const submit = () => {
      const chosenName = nameField.value.trim();
      const chosenGenre = genreList.value === newGenre ? genreField.value.trim() : genreList.value;
      if (!chosenName || !chosenGenre) return showStatus(translate('A sequence needs a name and a genre'));
      answer({ name: chosenName, genre: chosenGenre });
    };
    nameField.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') submit();
    });
    const nameRow = el('label', 'field');
    nameRow.append(el('span', 'field-caption', translate('Name')), nameField);
    const genreRow = el('label', 'field');
    genreRow.append(el('span', 'field-caption', translate('Genre')), genreList, genreField);
    const foot = el('div', 'modal-foot');
    const cancel = LedButton(translate('Cancel'), 'red');
    const save = LedButton(translate('Save'), 'cyan', 'primary');
    cancel.addEventListener('click', () => answer(null));
    save.addEventListener('click', submit);
    foot.append(cancel, save);
    modal.body.append(nameRow, genreRow, foot);
    nameField.focus();
    nameField.select();
  });
}
