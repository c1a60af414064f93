// Brings a section into view and lets it glow for a moment.
export function flashSection(section: HTMLElement): void {
  section.scrollIntoView({ block: 'nearest', behavior: 'smooth' });
  section.classList.remove('flash');
  void section.offsetWidth;
  section.classList.add('flash');
  setTimeout(() => section.classList.remove('flash'), 1400);
}
