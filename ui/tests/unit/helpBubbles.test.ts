// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';

describe('help bubbles', () => {
  it('hold back every title while off and bring them all back when switched on', async () => {
    localStorage.setItem('tamberline.tooltips', 'false');
    vi.resetModules();
    const bubbles = await import('../../src/shell/helpBubbles');
    const built = document.createElement('div');
    built.title = 'Drag to move this panel';
    const later = document.createElement('button');
    document.body.append(built, later);
    bubbles.holdBackTitles();
    bubbles.setHelp(later, 'Undo (Ctrl+Z)');
    expect(built.hasAttribute('title')).toBe(false);
    expect(later.title).toBe('');
    expect(bubbles.helpText(later)).toBe('Undo (Ctrl+Z)');
    bubbles.setHelpBubbles(true);
    expect(built.title).toBe('Drag to move this panel');
    expect(later.title).toBe('Undo (Ctrl+Z)');
    expect(localStorage.getItem('tamberline.tooltips')).toBe('true');
    bubbles.setHelpBubbles(false);
    expect(later.title).toBe('');
  });
});
