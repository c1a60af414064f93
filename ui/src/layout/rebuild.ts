// The two section areas, built from a patch; after a whole-patch change both are built afresh.
import { holdBackTitles } from '../shell/helpBubbles';
import { copyRecord, type SynthParams } from '../store/synthParams';
import { AnalogSection } from '../sections/analog';
import { FilterSection } from '../sections/filter';
import { EnvelopesSection } from '../sections/envelopes';
import { FinalMixerSection } from '../sections/finalMixer';
import { FmSection, RingSection } from '../sections/fm';
import { LfoSection } from '../sections/lfo';
import { MixerSection } from '../sections/mixer';
import { applyMixerState } from '../sections/mixerState';
import { ModMatrixSection } from '../sections/modMatrix';
import { OscillatorSection } from '../sections/oscillators';
import { VcaSection } from '../sections/vca';
import { effectSectionBuilders } from '../sections/effects';
import { ArpSection } from '../sections/arpeggiator';
import { SequencerSection } from '../sections/sequencer';
import { SpectrumSection } from '../sections/spectrum';
import { el, dispatchResize } from '../widgets/dom';
import type { Arrangement } from './arrangement';
import { layoutSections, registeredAreas, resetArea } from './panels';
import { watchScrollCue } from './scrollCue';

type SectionBuilder = (record: SynthParams) => HTMLElement;

// In build order; sections of later issues join these lists.
const topSections: [string, SectionBuilder][] = [
  ['osc', OscillatorSection],
  ['fm', FmSection],
  ['ring', RingSection],
  ['mixer', MixerSection],
  ['spectrum', SpectrumSection],
  ['analog', AnalogSection],
  ['vcf', FilterSection],
  ['vca', VcaSection],
  ['matrix', ModMatrixSection],
  ['lfo', LfoSection],
  ['env', EnvelopesSection],
];
const bottomSections: [string, SectionBuilder][] = [
  ['arp', ArpSection],
  ['seq', SequencerSection],
  ...effectSectionBuilders,
  ['final', FinalMixerSection],
];

export const topDefaults: Arrangement = [['osc'], ['fm', 'ring'], ['mixer', 'spectrum', 'analog'], ['vcf', 'vca'], ['matrix', 'lfo'], ['env']];
export const bottomDefaults: Arrangement = [
  ['arp', 'seq'], ['chorus', 'flanger', 'phaser', 'dist', 'lofi'], ['rotary', 'tremolo', 'vibrato', 'wah'], ['echo', 'reverb', 'eq'], ['final'],
];

let topPanel: HTMLElement | null = null;
let bottomRow: HTMLElement | null = null;

function build(builders: [string, SectionBuilder][], record: SynthParams): [string, HTMLElement][] {
  return builders.map(([key, builder]) => [key, builder(record)]);
}

export function buildTopPanel(record: SynthParams): HTMLElement {
  topPanel = el('div', 'panel');
  watchScrollCue(topPanel);
  layoutSections(topPanel, build(topSections, record), topDefaults, 'panelLayout');
  return topPanel;
}

export function buildBottomRow(record: SynthParams): HTMLElement {
  bottomRow = el('div', 'bottom-row');
  watchScrollCue(bottomRow);
  layoutSections(bottomRow, build(bottomSections, record), bottomDefaults, 'bottomLayout2');
  return bottomRow;
}

export function rebuildPanels(record: SynthParams): void {
  performance.mark('rebuildPanels-start');
  // Each rebuild gets a copy: the sections edit their own record until the back end answers.
  const copy = copyRecord(record);
  if (topPanel) layoutSections(topPanel, build(topSections, copy), topDefaults, 'panelLayout');
  if (bottomRow) layoutSections(bottomRow, build(bottomSections, copy), bottomDefaults, 'bottomLayout2');
  // A solo stays in force across a rebuild.
  applyMixerState(copy, true);
  if (topPanel) holdBackTitles(topPanel);
  if (bottomRow) holdBackTitles(bottomRow);
  performance.measure('rebuildPanels', 'rebuildPanels-start');
}

export function resetLayout(resetSplit: () => void): void {
  for (const area of registeredAreas()) if (area.element.isConnected) resetArea(area.element);
  document.querySelectorAll<HTMLElement>('.group.folded .group-fold').forEach((button) => button.click());
  resetSplit();
  dispatchResize();
}
