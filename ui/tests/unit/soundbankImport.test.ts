// @vitest-environment jsdom
// The import dialog's own behaviour, on a stand-in for the shell channel: the bank commands come from
// another part of the back end, so these answers are written as that part documents them.
import { afterEach, describe, expect, it } from 'vitest';

const calls: { name: string; args: Record<string, unknown> }[] = [];
const legal = 'Use <script>alert(1)</script> freely.\nLine two  ';
window.__TAMBERLINE_SHELL__ = {
  async invoke(name: string, args: Record<string, unknown>) {
    calls.push({ name, args });
    if (name === 'inspect_tam') {
      return { name: '<b>Bank</b>', count: 3, author: '<i>Ann</i>', cover: 'javascript:alert(1)', description: 'Two\nlines <img src=x>', legal };
    }
    if (name === 'import_tam') {
      if (args.password !== 'right') throw 'Wrong password';
      return { written: 3, bank: '<b>Bank</b>' };
    }
    throw `Command ${name} not found`;
  },
  async listen() { return () => {}; },
};

const { importSoundbank } = await import('../../src/patches/soundbankDialogs');
const flush = () => new Promise((r) => setTimeout(r, 0));

describe('soundbank import dialog', () => {
  afterEach(() => document.body.replaceChildren());

  it('shows the bank as plain text, needs the approval and a password, and sends the statement unchanged', async () => {
    await importSoundbank('/x/bank.tam');
    const dialog = document.querySelector('.modal-tam')!;
    expect(dialog.querySelector('.tam-title')!.textContent).toBe('<b>Bank</b>');
    expect(dialog.querySelector('.tam-author')!.textContent).toBe('by <i>Ann</i>');
    expect(dialog.querySelector('.tam-description-text')!.textContent).toBe('Two\nlines <img src=x>');
    expect(dialog.querySelector('.tam-terms')!.textContent).toBe(legal);
    expect(dialog.querySelectorAll('b, i, img, script').length).toBe(0);
    const importButton = [...dialog.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === 'Import')!;
    const password = dialog.querySelector<HTMLInputElement>('.tam-password')!;
    const sign = dialog.querySelector<HTMLButtonElement>('.tam-sign')!;
    const type = (text: string) => { password.value = text; password.dispatchEvent(new Event('input')); };
    type('   ');
    expect(importButton.disabled).toBe(true);
    type('wrong');
    expect(importButton.disabled).toBe(true);
    sign.click();
    expect([sign.textContent, sign.classList.contains('signed'), importButton.disabled]).toEqual(['✓ Approved', true, false]);
    sign.click();
    expect([sign.textContent, importButton.disabled]).toEqual(['I approve', true]);
    sign.click();
    importButton.click();
    await flush();
    expect(dialog.querySelector('.tam-error')!.textContent).toBe('Wrong password');
    expect(importButton.disabled).toBe(false);
    type('right');
    importButton.click();
    await flush();
    expect(calls.at(-1)).toEqual({ name: 'import_tam', args: { path: '/x/bank.tam', password: 'right', approved: legal } });
    expect(document.querySelector('.modal-tam')).toBeNull();
  });
});
