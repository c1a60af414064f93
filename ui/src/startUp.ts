// The page's start-up: builds the interface, brings the back end in line with the stored patch, starts the timers.
import { invokeCommand, listenEvent } from './bridge/commands';
import { startingParams } from './bridge/startingParams';
import { shellWindow } from './bridge/transport';
import { AboutDialog } from './dialogs/aboutDialog';
import { onPatchProgress } from './dialogs/busyOverlay';
import { SettingsDialog } from './dialogs/settingsDialog';
import { SkinsDialog } from './dialogs/skinsDialog';
import { PatchBrowser, readPatchListAhead } from './patches/patchBrowser';
import { SavePatchDialog } from './patches/savePatchDialog';
import { installSoundbankDrops } from './patches/soundbankDialogs';
import { packAreas } from './layout/panels';
import { buildSplitDivider } from './layout/splitDivider';
import { buildBottomRow, buildTopPanel, rebuildPanels, resetLayout } from './layout/rebuild';
import { refreshAudioStatus, renewAudioStatus } from './shell/audioStatus';
import { buildFooter } from './shell/footer';
import { holdBackTitles } from './shell/helpBubbles';
import { showStatus } from './shell/status';
import { chooseTheme, currentThemeId } from './shell/theme';
import { installShortcutKeys } from './shell/shortcuts';
import { addKeyboardButton, buildTitleBar } from './shell/titleBar';
import { setUpZoom } from './shell/zoom';
import { currentLanguage } from './i18n/translate';
import { OnScreenKeyboard } from './keyboard/onScreenKeyboard';
import { meterPoller } from './bridge/meterPoller';
import { feedMixerMeters } from './sections/mixerState';
import { refreshOscillatorSourceTexts } from './sections/oscillators';
import { wavetableNames } from './sections/wavetableBrowser';
import { freshDefaultParams } from './store/defaults';
import { onPatchReplaced, pageHistory, stepHistory } from './store/history';
import { completePerformanceRoutes, getWorkingPatch, readStoredPatch, savePatchNow, setWorkingPatch } from './store/patchStore';
import { readSetting, writeSetting } from './store/settings';
import { copyRecord, isRecord, type ModRoute, type SynthParams } from './store/synthParams';
import { installUndoKeys } from './store/undo';
import { restoreWindowGeometry, watchWindowGeometry } from './store/windowGeometry';

async function initialPatch(): Promise<SynthParams> {
  let record = freshDefaultParams();
  try {
    const answer = await startingParams();
    if (isRecord(answer)) record = { ...record, ...answer } as SynthParams;
  } catch {
    // The page works on its own defaults.
  }
  const stored = readStoredPatch();
  if (!stored) {
    writeSetting('perfRoutesVersion', 2);
    return record;
  }
  record = { ...record, ...stored } as SynthParams;
  const version = readSetting<unknown>('perfRoutesVersion', 0);
  if (!(typeof version === 'number' && version >= 2)) {
    record.mods = completePerformanceRoutes(Array.isArray(record.mods) ? (record.mods as ModRoute[]) : [], 32);
    writeSetting('perfRoutesVersion', 2);
  }
  try {
    record = await invokeCommand<SynthParams>('set_all', { params: record });
  } catch {
    // The back end keeps what it has until the next change.
  }
  return record;
}

async function reapplyDevices(): Promise<void> {
  const audioDevice = readSetting<unknown>('audioDevice', null);
  if (typeof audioDevice === 'string' && audioDevice) {
    await invokeCommand('set_audio_device', { name: audioDevice }).catch(() => {});
  }
  const midiInput = readSetting<unknown>('midiInput', null);
  if (typeof midiInput === 'string' && midiInput) {
    await invokeCommand('set_midi_input', { name: midiInput }).catch(() => {});
  }
}

// Oscillators that play a wavetable by index alone get its name from the catalog.
async function nameWavetables(records: SynthParams[]): Promise<void> {
  const unnamed = (osc: Record<string, unknown>) => String(osc.source ?? '').startsWith('wt:') && !osc.wtName;
  if (!records.some((r) => (r.oscs ?? []).some(unnamed))) return;
  const names = await wavetableNames().catch(() => null);
  if (!names) return;
  for (const record of records) {
    for (const osc of record.oscs ?? []) {
      if (!unnamed(osc)) continue;
      const name = names.get(Number(String(osc.source).slice(3)));
      if (name) osc.wtName = name;
    }
  }
  refreshOscillatorSourceTexts();
}

async function subscribe(event: string, handler: (payload: unknown) => void): Promise<void> {
  await listenEvent(event, handler).catch(() => {});
}

export async function startUp(mount: HTMLElement | null): Promise<void> {
  if (!mount) return;
  performance.mark('startUp-start');
  // The language picks the right glyphs, in Chinese and Japanese above all.
  document.documentElement.lang = currentLanguage;
  chooseTheme(currentThemeId());
  setUpZoom();
  // The window's size and the patch are independent: the page waits for both, not one after the other.
  const [record] = await Promise.all([initialPatch(), restoreWindowGeometry(shellWindow())]);
  setWorkingPatch(record);
  pageHistory.seed(record);
  installUndoKeys(stepHistory);

  const keyboard = new OnScreenKeyboard(3);
  const panelRecord = copyRecord(record);
  const topPanel = buildTopPanel(panelRecord);
  let divider: ReturnType<typeof buildSplitDivider> | null = null;
  const titleBar = buildTitleBar({
    resetLayout: () => resetLayout(() => divider?.reset()),
    dialogs: { save: () => void SavePatchDialog(), patches: () => void PatchBrowser(), settings: () => void SettingsDialog(), skins: SkinsDialog, about: () => void AboutDialog() },
  });
  addKeyboardButton(titleBar, keyboard);
  installShortcutKeys();
  const bottomRow = buildBottomRow(panelRecord);
  divider = buildSplitDivider(mount, topPanel, bottomRow);
  const footer = buildFooter(keyboard);
  mount.replaceChildren(titleBar, topPanel, keyboard.el, divider.el, bottomRow, footer);
  divider.follow(keyboard.el);
  divider.restore();
  packAreas();
  holdBackTitles(document);
  onPatchReplaced(rebuildPanels);
  performance.measure('startUp-visible', 'startUp-start');
  // What the first picture does not need waits until it is painted.
  await new Promise((painted) => requestAnimationFrame(() => setTimeout(painted, 0)));
  void nameWavetables([record, panelRecord]);

  await refreshAudioStatus();
  setInterval(renewAudioStatus, 1000);
  meterPoller.subscribe((snapshot) => {
    feedMixerMeters(snapshot);
    return true;
  });

  void reapplyDevices();
  watchWindowGeometry(shellWindow());
  const storeNow = () => {
    const patch = getWorkingPatch();
    if (patch) savePatchNow(patch);
  };
  window.addEventListener('pagehide', storeNow);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') storeNow();
  });

  await subscribe('patch-progress', onPatchProgress);
  await installSoundbankDrops();
  await subscribe('midi-note', (payload) => {
    const { note, on } = (payload ?? {}) as { note?: unknown; on?: unknown };
    if (typeof note === 'number') keyboard.external(note, on === true);
  });
  await subscribe('midi-notes-off', () => keyboard.allOff());
  await subscribe('audio-error', (payload) => showStatus(String(payload)));
  performance.measure('startUp', 'startUp-start');
  // The patch list waits until the start has settled: the back end reads 2000 files for it.
  setTimeout(readPatchListAhead, 1000);
}
