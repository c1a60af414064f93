// The live spectrum of the program's output: polls the output's scope buffer, one call at a time, while the page shows.
import { actionPending, invokeCommand } from '../bridge/commands';
import { translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import { readSetting, writeSetting } from '../store/settings';
import { el, setStyle, setText } from '../widgets/dom';
import { bandModes, bandsFor, fftSize, maxBands, SpectrumAnalysis, updateBands, type Band } from './spectrumBands';
import { paintSpectrum, readPalette, spectrumStyles, styleById, type Palette } from './spectrumPaint';

interface ScopeAnswer {
  samples: number[];
  frames: number;
  sampleRate: number;
}

export interface SpectrumAnalyser {
  el: HTMLElement;
  dispose(): void;
}

const pollMs = 40;
// While no device plays or the output is silent, only every third tick asks: a sound shows 80 ms later at most.
const quietTicks = 2;
const peakFall = 0.35;

export function SpectrumAnalyser(heightFraction = 0.5, options: { fillParent?: boolean } = {}): SpectrumAnalyser {
  const root = el('section', options.fillParent ? 'spec spec-fill' : 'spec');
  const host = el('div', 'spec-host');
  const canvas = el('canvas', 'spec-canvas');
  host.append(canvas);
  if (!options.fillParent) {
    const head = el('div', 'spec-head');
    head.append(el('div', 'spec-title', 'SPECTRUM'));
    root.append(head);
  }
  const foot = el('div', 'spec-foot');
  const modeSelect = el('select', 'setting-select spec-mode');
  for (const [mode, label] of bandModes) {
    const option = el('option', '', label);
    option.value = String(mode);
    modeSelect.append(option);
  }
  const styleSelect = el('select', 'setting-select spec-mode spec-style');
  setHelp(styleSelect, translate('Visual style'));
  for (const style of spectrumStyles) {
    const option = el('option', '', style.label);
    option.value = style.id;
    styleSelect.append(option);
  }
  const vuButton = el('button', 'spec-colour', 'VU');
  vuButton.type = 'button';
  setHelp(vuButton, translate('Colour the bars like a VU meter (green \u2192 amber \u2192 red)'));
  const peakButton = el('button', 'spec-colour', 'PK');
  peakButton.type = 'button';
  setHelp(peakButton, translate('Show peak holds'));
  const note = el('span', 'spec-note', translate('idle'));
  foot.append(modeSelect, styleSelect, vuButton, peakButton, note);
  root.append(host, foot);

  const storedMode = readSetting<unknown>('specMode', 0);
  let mode = bandModes.some(([m]) => m === storedMode) ? (storedMode as number) : 0;
  modeSelect.value = String(mode);
  let style = styleById(String(readSetting<unknown>('specStyle', 'classic')));
  styleSelect.value = style.id;
  let vu = readSetting<unknown>('specVu', false) === true;
  let showPeaks = readSetting<unknown>('specPeaks', true) !== false;
  const drawButtons = () => {
    vuButton.classList.toggle('on', vu);
    peakButton.classList.toggle('on', showPeaks);
  };
  drawButtons();

  let bands: Band[] = [];
  let bandMode = -1;
  let bandBinWidth = 0;
  const levels = new Float64Array(maxBands);
  const peaks = new Float64Array(maxBands);
  const analysis = new SpectrumAnalysis();
  let sampleRate = 48000;
  let lastFrames: number | null = null;
  let failures = 0;
  let inFlight = false;
  let restTicks = 0;
  let spin = 0;
  // A still picture is drawn once: a canvas drawn again at every frame keeps the whole window painting.
  let fresh = true;
  let drawnAs = '';
  // The frame loop sleeps while nothing moves: a loop that runs every frame reads the box's size 60 times
  // a second and keeps a single core busy. New levels, a changed option, a resize and a look every half
  // second (for the theme's colours) wake it.
  let frame = 0;
  let disposed = false;
  let lookTicks = 0;
  const lookEvery = Math.round(500 / pollMs);
  function wake(): void {
    if (frame || disposed) return;
    if (previous < performance.now() - 250) previous = performance.now();
    frame = requestAnimationFrame(animate);
  }

  modeSelect.addEventListener('change', () => {
    mode = Number(modeSelect.value);
    writeSetting('specMode', mode);
    bands = [];
    wake();
  });
  styleSelect.addEventListener('change', () => {
    style = styleById(styleSelect.value);
    writeSetting('specStyle', style.id);
    wake();
  });
  vuButton.addEventListener('click', () => {
    vu = !vu;
    writeSetting('specVu', vu);
    drawButtons();
    wake();
  });
  peakButton.addEventListener('click', () => {
    showPeaks = !showPeaks;
    writeSetting('specPeaks', showPeaks);
    drawButtons();
    wake();
  });

  const modeLabel = () => bandModes.find(([m]) => m === mode)?.[1] ?? bandModes[0][1];

  function analyse(samples: number[]): void {
    if (!analysis.analyse(samples)) return;
    const binWidth = sampleRate / fftSize;
    if (!bands.length || bandMode !== mode || bandBinWidth !== binWidth) {
      bands = bandsFor(mode, binWidth);
      bandMode = mode;
      bandBinWidth = binWidth;
      levels.fill(0);
      peaks.fill(0);
    }
    updateBands(bands, analysis.levels, levels, peaks);
    fresh = true;
    wake();
  }

  // A slow answer is waited for rather than piled up behind.
  async function poll(): Promise<void> {
    if (++lookTicks >= lookEvery) {
      lookTicks = 0;
      paletteAge = 0.5;
      wake();
    }
    if (document.hidden || inFlight || actionPending()) return;
    if (restTicks > 0) {
      restTicks--;
      return;
    }
    inFlight = true;
    try {
      const answer = await invokeCommand<ScopeAnswer>('audio_scope', { frames: fftSize, since: lastFrames });
      failures = 0;
      if (!answer.frames || !answer.sampleRate) {
        restTicks = quietTicks;
        setText(note, translate('no audio device'));
        return;
      }
      sampleRate = answer.sampleRate;
      if (answer.frames === lastFrames || !answer.samples?.length) {
        restTicks = quietTicks;
        return;
      }
      lastFrames = answer.frames;
      if (answer.samples.every((sample) => sample === 0)) restTicks = quietTicks;
      analyse(answer.samples);
      setText(note, `${modeLabel()} \u00b7 ${(sampleRate / 1000).toFixed(1)} kHz`);
    } catch {
      failures++;
      if (failures > 3) setText(note, translate('audio unavailable'));
    } finally {
      inFlight = false;
    }
  }
  const timer = setInterval(() => void poll(), pollMs);

  let palette: Palette = readPalette();
  let paletteAge = 0;
  let previous = performance.now();
  let boxW = 0;
  let boxH = 0;
  let ratio = 0;
  const ctx = canvas.getContext('2d');
  function animate(now: number): void {
    frame = 0;
    const dt = Math.min(0.25, Math.max(0, now - previous) / 1000);
    previous = now;
    if (document.hidden || !ctx) return;
    let falling = false;
    for (let i = 0; i < maxBands; i++) {
      if (peaks[i] <= 0) continue;
      const next = Math.max(levels[i], peaks[i] - peakFall * dt);
      if (next === peaks[i]) continue;
      peaks[i] = next;
      falling = true;
    }
    paletteAge += dt;
    if (paletteAge >= 0.5) {
      paletteAge = 0;
      palette = readPalette();
    }
    if (style.spinning) spin = (spin + 0.7 * dt) % (2 * Math.PI);
    const w = host.clientWidth;
    const h = options.fillParent ? host.clientHeight : Math.max(160, Math.round(window.innerHeight * heightFraction));
    if (!options.fillParent) setStyle(host, 'height', `${h}px`);
    const r = Math.min(3, window.devicePixelRatio || 1);
    if (w !== boxW || h !== boxH || r !== ratio) {
      boxW = w;
      boxH = h;
      ratio = r;
      canvas.width = Math.max(1, Math.round(w * r));
      canvas.height = Math.max(1, Math.round(h * r));
    }
    if (!w || !h) return;
    // Only falling peaks and a spinning style need the next frame; anything else wakes the loop again.
    if (falling || style.spinning) wake();
    const look = `${w} ${h} ${r} ${mode} ${style.id} ${vu} ${showPeaks} ${bands.length} ${Object.values(palette).join(' ')}`;
    if (!fresh && !falling && !style.spinning && look === drawnAs) return;
    fresh = false;
    drawnAs = look;
    ctx.setTransform(r, 0, 0, r, 0, 0);
    paintSpectrum(ctx, w, h, palette, { mode, style, vu, peaks: showPeaks, spin, levels, peakLevels: peaks, count: bands.length });
  }
  const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => wake());
  resized?.observe(host);
  const onResize = () => wake();
  window.addEventListener('resize', onResize);
  document.addEventListener('visibilitychange', onResize);
  wake();

  return {
    el: root,
    dispose() {
      disposed = true;
      clearInterval(timer);
      cancelAnimationFrame(frame);
      resized?.disconnect();
      window.removeEventListener('resize', onResize);
      document.removeEventListener('visibilitychange', onResize);
    },
  };
}
