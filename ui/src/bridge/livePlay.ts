// Notes from the on-screen keyboard, and links opened in the user's browser.
import { errorText, invokeCommand } from './commands';
import { showStatus } from '../shell/status';

export function playNote(note: number, velocity = 0.85): void {
  invokeCommand('note_on', { note, velocity }).catch((e) => showStatus(errorText(e)));
}

export function stopNote(note: number): void {
  invokeCommand('note_off', { note }).catch(() => {});
}

export function notePressure(note: number, pressure: number): void {
  invokeCommand('note_aftertouch', { note, pressure }).catch(() => {});
}

export function openLink(url: string): void {
  invokeCommand('open_url', { url }).catch(() => {});
}
