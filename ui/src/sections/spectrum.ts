// The Spectrum section: a frame for the page's one analyser, which moves into each rebuilt section.
import { translate } from '../i18n/translate';
import { el } from '../widgets/dom';
import { FoldButton, SectionGroup } from '../widgets/frames';
import { SpectrumAnalyser } from './spectrumAnalyser';

let analyser: SpectrumAnalyser | null | undefined;

function pageAnalyser(): SpectrumAnalyser | null {
  if (analyser === undefined) {
    try {
      analyser = SpectrumAnalyser(0.5, { fillParent: true });
    } catch {
      analyser = null;
    }
  }
  return analyser;
}

export function SpectrumSection(): HTMLElement {
  const group = SectionGroup(translate('Spectrum'), 'spectrum-group');
  const host = el('div', 'mix-scope');
  const shown = pageAnalyser();
  if (shown) host.append(shown.el);
  group.body.append(host);
  FoldButton(group, 'spectrum');
  return group.el;
}
