// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { helpText, setHelp } from '../../src/shell/helpBubbles';
import { registerShortcut, shortcutFor, shortcutTable } from '../../src/shell/shortcuts';

const press = (key: string, init: KeyboardEventInit = {}) => new KeyboardEvent('keydown', { key, ...init });

describe('function keys', () => {
  afterEach(() => document.body.replaceChildren());

  it('a registered button shows its key once and names it in its help text', () => {
    const save = document.createElement('button');
    setHelp(save, 'Save the current patch');
    registerShortcut(save, 'F1', 'Save', () => {});
    expect(helpText(save)).toBe('Save the current patch (F1)');
    const about = document.createElement('button');
    registerShortcut(about, 'F4', 'About', () => {});
    registerShortcut(about, 'F4', 'About', () => {});
    expect(helpText(about)).toBe('About (F4)');
    expect(about.querySelectorAll('.tb-key')).toHaveLength(1);
    expect(about.dataset.shortcut).toBe('F4');
  });

  it('act only with no modifier, no dialog or busy overlay and no text field in focus', () => {
    const button = document.createElement('button');
    registerShortcut(button, 'F9', 'Test', () => {});
    const entry = shortcutTable.find((s) => s.key === 'F9');
    expect(shortcutFor(press('F9'))).toBe(entry);
    expect(shortcutFor(press('F9', { shiftKey: true }))).toBeNull();
    expect(shortcutFor(press('F9', { ctrlKey: true }))).toBeNull();
    expect(shortcutFor(press('F11'))).toBeNull();

    const select = document.createElement('select');
    const input = document.createElement('input');
    const checkbox = Object.assign(document.createElement('input'), { type: 'checkbox' });
    document.body.append(select, input, checkbox);
    select.focus();
    expect(shortcutFor(press('F9'))).toBe(entry);
    checkbox.focus();
    expect(shortcutFor(press('F9'))).toBe(entry);
    input.focus();
    expect(shortcutFor(press('F9'))).toBeNull();
    input.blur();

    for (const overlay of ['modal-overlay', 'busy-overlay']) {
      const cover = Object.assign(document.createElement('div'), { className: overlay });
      document.body.append(cover);
      expect(shortcutFor(press('F9')), overlay).toBeNull();
      cover.remove();
    }
    expect(shortcutFor(press('F9'))).toBe(entry);
  });
});
