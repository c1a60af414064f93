// The page's one undo history and the note every accepted change of the working patch makes.
import { errorText, invokeCommand } from '../bridge/commands';
import { showStatus } from '../shell/status';
import { getWorkingPatch, savePatchSoon, scheduleSave, setWorkingPatch } from './patchStore';
import type { SynthParams } from './synthParams';
import { UndoHistory } from './undo';

type ButtonsListener = (canUndo: boolean, canRedo: boolean) => void;
let buttonsListener: ButtonsListener = () => {};
let patchReplaced: (record: SynthParams) => void = () => {};

export function onHistoryButtons(listener: ButtonsListener): void {
  buttonsListener = listener;
}

// The panels are rebuilt from a patch that replaced the working patch as a whole.
export function onPatchReplaced(listener: (record: SynthParams) => void): void {
  patchReplaced = listener;
}

// A whole new working patch (undo, redo, Mutate): the panels are built again from it.
export function replaceWorkingPatch(record: SynthParams): void {
  setWorkingPatch(record);
  patchReplaced(record);
}

// The panels show a patch that is about to become the working patch (a load whose set_all is on its way).
export function showPatch(record: SynthParams): void {
  patchReplaced(record);
}

export const pageHistory = new UndoHistory({
  current: getWorkingPatch,
  buttons: (canUndo, canRedo) => buttonsListener(canUndo, canRedo),
  async restore(record) {
    try {
      const answer = await invokeCommand<SynthParams>('set_all', { params: record });
      replaceWorkingPatch(answer);
      savePatchSoon(answer);
    } catch (e) {
      showStatus(errorText(e));
    }
  },
});

export function stepHistory(direction: number): void {
  void pageHistory.step(direction);
}

let changes = 0;

// How many changes were noted so far: a caller can tell whether anything changed while it waited.
export function changeCount(): number {
  return changes;
}

export function noteChange(): void {
  changes++;
  scheduleSave();
  pageHistory.noteChange();
}
