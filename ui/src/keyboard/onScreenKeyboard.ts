// The on-screen piano with its wheels, played by the pointer and the computer keyboard; it also
// shows the notes that arrive from the MIDI input.
import { invokeCommand } from '../bridge/commands';
import { notePressure, playNote, stopNote } from '../bridge/livePlay';
import { translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import { readSetting, writeSetting } from '../store/settings';
import { clamp, dispatchResize, el } from '../widgets/dom';
import { followPointer } from '../widgets/pointerDrag';
import { computerKeyNote, focusTakesKeys, octaveDownKey, octaveUpKey } from './computerKeys';
import { KeyboardWheel } from './keyboardWheel';
import { heldKeyCount, highestMidiNote, keyCounts, keyName, layoutKeys, octaveNumber } from './keyLayout';

export const noteVelocity = 0.85;
const pressureStep = 0.03;

// Lower on the key presses harder.
export function pressureAt(clientY: number, rect: { top: number; height: number }): number {
  if (!(rect.height > 0)) return 0;
  return clamp((clientY - rect.top) / rect.height, 0.15, 1);
}

export class OnScreenKeyboard {
  readonly el: HTMLElement;
  private octave: number;
  private count = heldKeyCount(readSetting<unknown>('kbKeys', 78));
  private folded = false;
  private readonly held = new Set<number>();
  private readonly pressure = new Map<number, number>();
  private readonly keyElements = new Map<number, HTMLElement>();
  private readonly piano = el('div', 'piano');
  private readonly rangeLabel = el('span', 'kb-range');
  private readonly foldButton = el('button', 'kb-fold');
  private readonly countList = el('select', 'setting-select kb-count');
  private readonly foldListeners: ((folded: boolean) => void)[] = [];

  constructor(octave = 3) {
    this.octave = clamp(octave, 0, 7);
    this.el = el('div', 'keyboard-wrap');
    this.el.append(this.buildHead(), this.buildKeyArea());
    this.buildKeys();
    this.followPointerOnKeys();
    this.listenToComputerKeys();
    this.drawFold();
    if (readSetting<unknown>('keyboardFolded', false) === true) this.setFold(true);
  }

  isFolded(): boolean {
    return this.folded;
  }

  onFoldChange(listener: (folded: boolean) => void): void {
    this.foldListeners.push(listener);
  }

  toggleFold(): void {
    this.setFold(!this.folded);
  }

  setFold(folded: boolean): void {
    this.folded = folded;
    this.drawFold();
    writeSetting('keyboardFolded', folded);
    this.foldListeners.forEach((listener) => listener(folded));
    dispatchResize();
  }

  setKeyCount(count: number): void {
    const next = heldKeyCount(count);
    if (next === this.count) return;
    [...this.held].forEach((note) => this.release(note));
    this.count = next;
    writeSetting('kbKeys', next);
    this.buildKeys();
    dispatchResize();
  }

  shift(direction: number): void {
    const next = clamp(this.octave + direction, 0, 7);
    if (next === this.octave) return;
    this.allOff();
    this.octave = next;
    this.buildKeys();
  }

  press(note: number, pressure: number): void {
    if (this.held.has(note)) return;
    this.held.add(note);
    this.paint(note, true);
    playNote(note, noteVelocity);
    if (pressure > 0) {
      this.pressure.set(note, pressure);
      notePressure(note, pressure);
    }
  }

  release(note: number): void {
    if (!this.held.delete(note)) return;
    this.pressure.delete(note);
    this.paint(note, false);
    stopNote(note);
  }

  paint(note: number, on: boolean): void {
    this.keyElements.get(note)?.classList.toggle('on', on);
  }

  // MIDI input: lights and darkens keys, never plays or holds them.
  external(note: number, on: boolean): void {
    this.paint(note, on);
  }

  allOffOnly(): void {
    [...this.held].forEach((note) => this.release(note));
    this.keyElements.forEach((key) => key.classList.remove('on'));
  }

  allOff(): void {
    this.allOffOnly();
    void invokeCommand('all_notes_off').catch(() => {});
  }

  private lowest(): number {
    return this.octave * 12;
  }

  private buildHead(): HTMLElement {
    const head = el('div', 'kb-head');
    this.foldButton.type = 'button';
    this.foldButton.addEventListener('click', () => this.toggleFold());
    const down = el('button', 'btn small kb-oct', '\u2212');
    const up = el('button', 'btn small kb-oct', '+');
    down.type = up.type = 'button';
    setHelp(down, translate('Octave down'));
    setHelp(up, translate('Octave up'));
    down.addEventListener('click', () => this.shift(-1));
    up.addEventListener('click', () => this.shift(1));
    for (const n of keyCounts) {
      const option = el('option', '', String(n));
      option.value = String(n);
      this.countList.append(option);
    }
    this.countList.value = String(this.count);
    setHelp(this.countList, translate('How many keys the on-screen keyboard shows'));
    this.countList.addEventListener('change', () => this.setKeyCount(Number(this.countList.value)));
    const countBox = el('label', 'kb-count-box');
    countBox.append(el('span', 'kb-caption', translate('Keys')), this.countList);
    const hint = el('span', 'hint kb-hint', translate('A W S E D F T G Y H U J K plays \u00b7 Z / X changes octave'));
    head.append(this.foldButton, this.rangeLabel, down, up, countBox, hint);
    return head;
  }

  private buildKeyArea(): HTMLElement {
    const area = el('div', 'kb-body');
    const wheels = el('div', 'wheel-block');
    wheels.append(
      el('div', 'wheel-title', translate('Wheels')),
      KeyboardWheel({
        caption: translate('Pitch'),
        tooltip: translate('Pitch wheel: drag up or down, it springs back to centre'),
        start: 0.5,
        rest: 0.5,
        onChange: (v) => void invokeCommand('set_pitch_bend', { bend: (v - 0.5) * 2 }).catch(() => {}),
      }).el,
      KeyboardWheel({
        caption: translate('Mod'),
        tooltip: translate('Mod wheel: drag up or down, it stays where you leave it'),
        start: 0,
        onChange: (v) => void invokeCommand('set_mod_wheel', { value: v }).catch(() => {}),
      }).el,
    );
    area.append(wheels, this.piano);
    return area;
  }

  private buildKeys(): void {
    const places = layoutKeys(this.lowest(), this.count);
    this.keyElements.clear();
    const whites: HTMLElement[] = [];
    const blacks: HTMLElement[] = [];
    for (const place of places) {
      const key = el('div', place.black ? 'kb-key black' : 'kb-key white');
      key.dataset.note = String(place.note);
      key.style.left = `${place.left}%`;
      key.style.width = `${place.width}%`;
      // Notes beyond the MIDI range are drawn for the layout's sake but cannot be played.
      if (place.note > highestMidiNote) key.classList.add('out-of-range');
      const name = keyName(place.note);
      if (name) key.append(el('span', 'kb-name', name));
      this.keyElements.set(place.note, key);
      (place.black ? blacks : whites).push(key);
    }
    this.piano.replaceChildren(...whites, ...blacks);
    const lo = places[0].note;
    const hi = places[places.length - 1].note;
    this.rangeLabel.textContent = `${translate('C{lo} \u2013 C{hi}', { lo: octaveNumber(lo), hi: octaveNumber(hi) })} \u00b7 ${places.length} ${translate('keys')}`;
  }

  private drawFold(): void {
    this.el.classList.toggle('collapsed', this.folded);
    this.foldButton.textContent = this.folded ? '\u25b8' : '\u25be';
    setHelp(this.foldButton, translate(this.folded ? 'Unfold the keyboard' : 'Fold the keyboard away to give the faders room'));
    this.foldButton.setAttribute('aria-expanded', String(!this.folded));
  }

  private keyAt(clientX: number, clientY: number): HTMLElement | null {
    const hit = document.elementFromPoint(clientX, clientY)?.closest<HTMLElement>('.kb-key');
    return hit && this.piano.contains(hit) && !hit.classList.contains('out-of-range') ? hit : null;
  }

  // A press captures the pointer; gliding onto another key plays that one and releases the last.
  private followPointerOnKeys(): void {
    this.piano.addEventListener('pointerdown', (press) => {
      if (press.button !== 0) return;
      const first = this.keyAt(press.clientX, press.clientY);
      if (!first) return;
      press.preventDefault();
      let current: number | null = Number(first.dataset.note);
      this.press(current, pressureAt(press.clientY, first.getBoundingClientRect()));
      followPointer(
        this.piano,
        press,
        (move) => {
          const key = this.keyAt(move.clientX, move.clientY);
          const note = key ? Number(key.dataset.note) : null;
          if (note !== current) {
            if (current !== null) this.release(current);
            current = note;
            if (note !== null) this.press(note, 0);
            return;
          }
          if (note === null || !key || !this.held.has(note)) return;
          const pressure = pressureAt(move.clientY, key.getBoundingClientRect());
          if (Math.abs(pressure - (this.pressure.get(note) ?? 0)) > pressureStep) {
            this.pressure.set(note, pressure);
            notePressure(note, pressure);
          }
        },
        () => {
          if (current !== null) this.release(current);
          current = null;
        },
      );
    });
  }

  private listenToComputerKeys(): void {
    window.addEventListener('keydown', (event) => {
      if (event.repeat || event.metaKey || event.ctrlKey || event.altKey || focusTakesKeys(document.activeElement)) return;
      if (event.code === octaveDownKey) return this.shift(-1);
      if (event.code === octaveUpKey) return this.shift(1);
      const note = computerKeyNote(event.code, this.octave);
      if (note === null) return;
      event.preventDefault();
      this.press(note, 0);
    });
    window.addEventListener('keyup', (event) => {
      const note = computerKeyNote(event.code, this.octave);
      if (note !== null) this.release(note);
    });
    window.addEventListener('blur', () => this.allOff());
  }
}
