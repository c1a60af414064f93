// The two section areas, built from a patch; after a whole-patch change only what changed is built again.
import { holdBackTitles } from '../shell/helpBubbles';
import { getWorkingPatch } from '../store/patchStore';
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
import { layoutSections, registeredAreas, replaceSection, resetArea } from './panels';
import { assignInPlace, readSection, refreshSection, type SectionReading } from './sectionInputs';
import { watchScrollCue } from './scrollCue';

type SectionBuilder = (record: SynthParams) => HTMLElement;

// Every section of the two areas, in build order.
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
  // A sequence chosen in the sequence browser reaches the other sections through the working patch.
  ['seq', (record) => SequencerSection(record, () => {
    const patch = getWorkingPatch();
    if (patch) rebuildPanels(patch);
  })],
  ...effectSectionBuilders,
  ['final', FinalMixerSection],
];

// For tests: every section's layout key and builder.
export const panelSectionBuilders = (): readonly [string, SectionBuilder][] => [...topSections, ...bottomSections];

export const topDefaults: Arrangement = [['osc'], ['fm', 'ring'], ['mixer', 'spectrum', 'analog'], ['vcf', 'vca'], ['matrix', 'lfo'], ['env']];
export const bottomDefaults: Arrangement = [
  ['arp', 'seq'], ['chorus', 'flanger', 'phaser', 'dist', 'lofi'], ['rotary', 'tremolo', 'vibrato', 'wah'], ['echo', 'reverb', 'eq'], ['final'],
];

interface BuiltSection {
  key: string;
  build: SectionBuilder;
  element: HTMLElement;
  reading: SectionReading;
}

interface BuiltArea {
  element: HTMLElement;
  sections: BuiltSection[];
}

// The record every section edits until the back end answers; a new patch is given to it in place.
let panelRecord: SynthParams | null = null;
let topPanel: BuiltArea | null = null;
let bottomRow: BuiltArea | null = null;

function buildSection(key: string, build: SectionBuilder, record: SynthParams): BuiltSection {
  const { result, reading } = readSection(record, build);
  return { key, build, element: result, reading };
}

function buildArea(className: string, builders: [string, SectionBuilder][], record: SynthParams, defaults: Arrangement,
  storageKey: string): BuiltArea {
  const element = el('div', className);
  watchScrollCue(element);
  const sections = builders.map(([key, build]) => buildSection(key, build, record));
  layoutSections(element, sections.map((s) => [s.key, s.element]), defaults, storageKey);
  return { element, sections };
}

export function buildTopPanel(record: SynthParams): HTMLElement {
  panelRecord = record;
  topPanel = buildArea('panel', topSections, record, topDefaults, 'panelLayout');
  return topPanel.element;
}

export function buildBottomRow(record: SynthParams): HTMLElement {
  panelRecord = record;
  bottomRow = buildArea('bottom-row', bottomSections, record, bottomDefaults, 'bottomLayout2');
  return bottomRow.element;
}

// A whole new patch: controls that show one value of it take the new value where they stand; a section
// that shows anything else of the patch that changed (its shape, texts, drawings) is built again alone.
export function rebuildPanels(record: SynthParams): void {
  performance.mark('rebuildPanels-start');
  if (!panelRecord) return;
  assignInPlace(panelRecord, copyRecord(record));
  const rebuilt: string[] = [];
  for (const area of [topPanel, bottomRow]) {
    if (!area) continue;
    for (const [i, section] of area.sections.entries()) {
      if (refreshSection(section.reading, panelRecord) !== 'rebuild') continue;
      const fresh = buildSection(section.key, section.build, panelRecord);
      if (!replaceSection(area.element, section.key, fresh.element)) continue;
      area.sections[i] = fresh;
      holdBackTitles(fresh.element);
      rebuilt.push(section.key);
    }
  }
  // A solo stays in force across a rebuild.
  applyMixerState(panelRecord, true);
  performance.measure('rebuildPanels', { start: 'rebuildPanels-start', detail: { rebuilt } });
}

export function resetLayout(resetSplit: () => void): void {
  for (const area of registeredAreas()) if (area.element.isConnected) resetArea(area.element);
  document.querySelectorAll<HTMLElement>('.group.folded .group-fold').forEach((button) => button.click());
  resetSplit();
  dispatchResize();
}
