// An area whose sections are taller than it fades out at the edge where more lies hidden, so it
// looks scrollable even where the system draws scroll bars only while scrolling.
export function watchScrollCue(area: HTMLElement): void {
  let queued = false;
  const update = () => {
    queued = false;
    const hidden = area.scrollHeight - area.clientHeight;
    area.classList.toggle('more-above', hidden > 1 && area.scrollTop > 1);
    area.classList.toggle('more-below', hidden > 1 && area.scrollTop < hidden - 1);
  };
  const soon = () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(update);
  };
  area.addEventListener('scroll', soon, { passive: true });
  window.addEventListener('resize', soon);
  new ResizeObserver(soon).observe(area);
  // Packing moves the spacer that gives the area its height; folding changes the sections.
  new MutationObserver(soon).observe(area, { childList: true, subtree: true, attributes: true, attributeFilter: ['style', 'class'] });
}
