// The step sequencer section: eight tracks of 64 steps, a page of 16 at a time, seven lanes, tools and transport.
import { errorText, invokeCommand } from '../bridge/commands';
import { meterPoller } from '../bridge/meterPoller';
import { sendParam, sendTextParam } from '../bridge/params';
import { translate } from '../i18n/translate';
import { holdBackTitles, setHelp } from '../shell/helpBubbles';
import { showStatus } from '../shell/status';
import { getWorkingPatch } from '../store/patchStore';
import type { SynthParams } from '../store/synthParams';
import { copyRecord } from '../store/synthParams';
import { clamp, el } from '../widgets/dom';
import { FoldButton, LedButton, SectionGroup } from '../widgets/frames';
import { Knob } from '../widgets/knob';
import { SquareSwitch } from '../widgets/switches';
import { captionedSelect, divisionOptions } from './arpeggiator';
import {
  applySequence, clearTrack, completeSequence, noPosition, randomiseTrack, shiftTrack, stepCount, trackCount,
  type SeqRecord, type SeqStep, type SeqTrack,
} from './sequenceRecord';
import { openSequenceBrowser, openSequenceSave, originTag } from './sequenceBrowser';

interface Lane {
  key: string;
  caption: string;
  field: string;
  min: number;
  max: number;
  centred: boolean;
  read(step: SeqStep): number;
  write(step: SeqStep, value: number): void;
  sent(value: number): number;
  label(value: number): string;
}

const plainLane = (key: string, caption: string, field: string, min: number, max: number, suffix: string): Lane => ({
  key, caption, field, min, max, centred: false,
  read: (step) => Number(step[key]),
  write: (step, v) => (step[key] = v),
  sent: (v) => v,
  label: (v) => `${v}${suffix}`,
});

export const seqLanes: readonly Lane[] = [
  {
    key: 'note', caption: 'Note', field: 'Note', min: -24, max: 24, centred: true,
    read: (s) => s.note, write: (s, v) => (s.note = v), sent: (v) => v, label: (v) => (v > 0 ? `+${v}` : String(v)),
  },
  {
    key: 'velocity', caption: 'Velocity', field: 'Velocity', min: 1, max: 127, centred: false,
    read: (s) => Math.round(s.velocity * 127), write: (s, v) => (s.velocity = v / 127), sent: (v) => v / 127, label: String,
  },
  plainLane('gate', 'Gate', 'Gate', 5, 150, '%'),
  plainLane('chance', 'Chance', 'Chance', 0, 100, '%'),
  plainLane('ratchet', 'Ratchet', 'Ratchet', 1, 4, '\u00d7'),
  plainLane('nudge', 'Nudge', 'Nudge', 0, 50, '%'),
  {
    key: 'mod', caption: 'Mod', field: 'Mod', min: -100, max: 100, centred: true,
    read: (s) => Math.round(s.modValue * 100), write: (s, v) => (s.modValue = v / 100), sent: (v) => v / 100, label: String,
  },
];

const laneCaptions = [translate('Note'), translate('Velocity'), translate('Gate'), translate('Chance'), translate('Ratchet'), translate('Nudge'), translate('Mod')];
const directions: [string, string][] = [
  ['forward', translate('Forward')], ['backward', translate('Backward')], ['pingpong', translate('Ping-Pong')], ['random', translate('Random')],
];

// The transport outlives every rebuild of the section, so the play button keeps showing what the engine does.
let transportPlaying = false;
// The clipboard too: a track copied before a patch change can be pasted after it.
let clipboard: SeqTrack | null = null;

export function isTransportPlaying(): boolean {
  return transportPlaying;
}

// onSequenceApplied: the sequence browser has put a sequence into the working patch.
export function SequencerSection(record: SynthParams, onSequenceApplied: () => void = () => {}): HTMLElement {
  const seq = completeSequence(record);
  const group = SectionGroup(translate('Sequencer'), 'seq-group');
  const heading = group.el.querySelector('h3')!;
  let currentTrack = 0;
  let currentPage = 0;
  let lane: Lane = seqLanes[1];
  let positions: number[] = Array(trackCount).fill(noPosition);

  const track = (): SeqTrack => seq.tracks[currentTrack];
  const pagesOf = (t: SeqTrack) => Math.max(1, Math.ceil(t.length / 16));
  const num = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

  // Head: on switch, transport, identity, division and direction.
  const drawOff = () => group.el.classList.toggle('seq-off', seq.enabled !== true);
  const onSwitch = SquareSwitch({
    on: seq.enabled === true,
    title: translate('Sequencer on/off'),
    onChange(on) {
      seq.enabled = on;
      drawOff();
      void sendParam('seqOn', on ? 1 : 0);
    },
  });
  const onCaption = el('span', 'seq-on-caption', translate('On'));
  const play = LedButton('\u25b6', 'green', 'small seq-play');
  const drawPlay = () => {
    play.querySelector('.btn-text')!.textContent = transportPlaying ? '\u25a0' : '\u25b6';
    play.classList.toggle('on', transportPlaying);
    setHelp(play, translate(transportPlaying ? 'Stop the sequence' : 'Play the sequence without holding a key'));
  };
  play.addEventListener('click', async () => {
    transportPlaying = !transportPlaying;
    if (transportPlaying && seq.enabled !== true) {
      seq.enabled = true;
      onSwitch.setOn(true);
      drawOff();
      await sendParam('seqOn', 1);
    }
    drawPlay();
    invokeCommand('seq_transport', { play: transportPlaying }).catch((e) => showStatus(errorText(e)));
  });
  const latch = LedButton(translate('Latch'), 'amber', 'small seq-latch');
  setHelp(latch, translate('Latch: keep the sequence running after the keys are lifted'));
  latch.classList.toggle('on', seq.latch === true);
  latch.addEventListener('click', () => {
    seq.latch = seq.latch !== true;
    latch.classList.toggle('on', seq.latch);
    void sendParam('seqLatch', seq.latch ? 1 : 0);
  });
  heading.append(onSwitch, onCaption, play, latch);

  const identity = el('div', 'seq-identity');
  const nameBox = el('span', 'seq-name');
  const tag = el('span', 'seq-tag');
  const browse = LedButton(translate('Browse'), 'cyan', 'small seq-browse');
  setHelp(browse, translate('Open the sequence browser: 500 factory sequences by genre, and yours'));
  const save = LedButton(translate('Save'), 'cyan', 'small seq-save');
  setHelp(save, translate('Save this sequence as a User Seq, with a genre and a name'));
  identity.append(nameBox, tag, browse, save);
  const drawIdentity = () => {
    const named = typeof seq.name === 'string' && seq.name !== '';
    nameBox.textContent = named ? (seq.name as string) : translate('Untitled sequence');
    nameBox.classList.toggle('untitled', !named);
    const text = originTag(seq.origin);
    tag.textContent = text;
    tag.className = `seq-tag ${seq.origin ?? ''}`;
    tag.hidden = text === '';
  };
  browse.addEventListener('click', () => {
    openSequenceBrowser(onSequenceApplied);
  });
  save.addEventListener('click', async () => {
    const result = await openSequenceSave(translate('Save sequence'), seq.origin === 'user' ? String(seq.name ?? '') : '', '');
    if (!result) return;
    const source = (getWorkingPatch()?.seq as SeqRecord | undefined) ?? seq;
    try {
      const answer = await invokeCommand<{ name: string; genre: string }>('save_sequence', { name: result.name, genre: result.genre, seq: source });
      seq.name = answer.name;
      seq.origin = 'user';
      const saved = { ...copyRecord(source), name: answer.name, origin: 'user' };
      await applySequence(saved);
      drawIdentity();
      showStatus(translate('Saved sequence {name} in {genre}', { name: answer.name, genre: answer.genre }));
    } catch (e) {
      showStatus(errorText(e));
    }
  });

  const choices = el('div', 'seq-choices');
  choices.append(
    captionedSelect(translate('Division'), divisionOptions(), String(num(seq.division, 10)), (v) => {
      seq.division = Number(v);
      void sendParam('seqDivision', Number(v));
    }),
    captionedSelect(translate('Direction'), directions, typeof seq.direction === 'string' ? seq.direction : 'forward', (v) => {
      seq.direction = v;
      void sendTextParam('seqDirection', v);
    }),
  );

  // Track rows.
  const trackRows = el('div', 'seq-tracks');
  const trackButtons = seq.tracks.slice(0, trackCount).map((t, i) => {
    const row = el('div', 'seq-track');
    const arm = el('button', 'seq-arm');
    arm.type = 'button';
    setHelp(arm, translate('Track {n} on/off', { n: i + 1 }));
    arm.addEventListener('click', () => {
      t.on = !t.on;
      void sendParam(`seqTrack${i + 1}On`, t.on ? 1 : 0);
      redraw();
    });
    const select = el('button', 'seq-select', String(i + 1));
    select.type = 'button';
    setHelp(select, translate('Edit track {n}', { n: i + 1 }));
    select.addEventListener('click', () => {
      currentTrack = i;
      currentPage = Math.min(currentPage, pagesOf(t) - 1);
      redraw();
    });
    row.append(arm, select);
    trackRows.append(row);
    return row;
  });

  const pageRow = el('div', 'seq-pages');
  const pageButtons = [0, 1, 2, 3].map((p) => {
    const a = p * 16 + 1;
    const b = a + 15;
    const button = el('button', 'seq-page', `${a}\u2013${b}`);
    button.type = 'button';
    setHelp(button, translate('Show steps {a} to {b}', { a, b }));
    button.addEventListener('click', () => {
      currentPage = p;
      redraw();
    });
    pageRow.append(button);
    return button;
  });

  const grid = el('div', 'seq-grid');
  const cells = Array.from({ length: 16 }, (_, k) => {
    const cell = el('button', 'seq-step');
    cell.type = 'button';
    cell.addEventListener('click', () => {
      const i = currentPage * 16 + k;
      const t = track();
      if (i >= t.length) return;
      const step = t.steps[i];
      step.on = !step.on;
      void sendParam(`seqStep${currentTrack + 1}_${i + 1}On`, step.on ? 1 : 0);
      drawGrid();
      drawBars();
    });
    grid.append(cell);
    return cell;
  });

  const laneRow = el('div', 'seq-lanes');
  const laneButtons = seqLanes.map((l, n) => {
    const button = el('button', 'seq-lane', laneCaptions[n]);
    button.type = 'button';
    button.dataset.lane = l.key;
    button.addEventListener('click', () => {
      lane = l;
      drawLanes();
      drawBars();
    });
    laneRow.append(button);
    return button;
  });

  const bars = el('div', 'seq-bars');
  const barCells = Array.from({ length: 16 }, () => {
    const bar = el('div', 'seq-bar');
    const fill = el('div', 'seq-bar-fill');
    const label = el('div', 'seq-bar-label');
    bar.append(fill, label);
    bars.append(bar);
    return { bar, fill, label };
  });
  function editBar(event: PointerEvent): void {
    const r = bars.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return;
    const k = Math.floor(((event.clientX - r.left) / r.width) * 16);
    if (k < 0 || k >= 16) return;
    const i = currentPage * 16 + k;
    const t = track();
    if (i >= t.length) return;
    const f = clamp(1 - (event.clientY - r.top) / r.height, 0, 1);
    const value = Math.round(lane.min + f * (lane.max - lane.min));
    const step = t.steps[i];
    if (value === lane.read(step)) return;
    lane.write(step, value);
    void sendParam(`seqStep${currentTrack + 1}_${i + 1}${lane.field}`, lane.sent(value));
    drawBars();
    drawGrid();
  }
  bars.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    bars.setPointerCapture?.(event.pointerId);
    editBar(event);
    const move = (e: PointerEvent) => editBar(e);
    const up = () => {
      bars.removeEventListener('pointermove', move);
      bars.removeEventListener('pointerup', up);
      bars.removeEventListener('pointercancel', up);
    };
    bars.addEventListener('pointermove', move);
    bars.addEventListener('pointerup', up);
    bars.addEventListener('pointercancel', up);
  });

  // Foot: Steps and Swing, then the tools.
  const foot = el('div', 'seq-foot');
  const stepsHolder = el('div', 'seq-steps-knob');
  const swing = Knob({
    size: 'sm', label: translate('Swing'), param: 'seqSwing', value: num(seq.swing, 50), default: 50, range: { min: 25, max: 75 },
    hint: translate('Delays every second step: 50 is straight, higher swings.'),
    onChange: (v) => (seq.swing = v),
  });
  const tools = el('div', 'seq-tools');
  const tool = (text: string, hint: string, act: () => boolean) => {
    const button = LedButton(text, 'cyan', 'small seq-tool');
    setHelp(button, hint);
    button.addEventListener('click', () => {
      if (!act()) return;
      redraw();
      applySequence(seq).catch((e) => showStatus(errorText(e)));
    });
    tools.append(button);
    return button;
  };
  tool(translate('Clear'), translate('Switch every step of this track off and reset its lanes'), () => (clearTrack(track()), true));
  tool(translate('Random'), translate('A new pattern for this track: rhythm, notes from a minor pentatonic, velocities'), () => (randomiseTrack(track()), true));
  tool('\u25c0', translate('Shift the pattern one step earlier'), () => (shiftTrack(track(), -1), true));
  tool('\u25b6', translate('Shift the pattern one step later'), () => (shiftTrack(track(), 1), true));
  const copy = LedButton(translate('Copy'), 'cyan', 'small seq-tool');
  setHelp(copy, translate('Copy this track'));
  copy.addEventListener('click', () => (clipboard = copyRecord(track())));
  tools.append(copy);
  tool(translate('Paste'), translate('Paste the copied track here'), () => {
    if (!clipboard) return false;
    seq.tracks[currentTrack] = copyRecord(clipboard);
    return true;
  });
  foot.append(stepsHolder, swing, tools);

  function drawTracks(): void {
    trackButtons.forEach((row, i) => {
      row.classList.toggle('sel', i === currentTrack);
      row.classList.toggle('armed', seq.tracks[i].on === true);
    });
  }
  function drawPages(): void {
    const t = track();
    const pages = pagesOf(t);
    const playingPage = positions[currentTrack] !== noPosition ? Math.floor(positions[currentTrack] / 16) : -1;
    pageButtons.forEach((button, p) => {
      button.hidden = p >= pages;
      button.classList.toggle('sel', p === currentPage);
      button.classList.toggle('playing', p === playingPage);
    });
  }
  function drawGrid(): void {
    const t = track();
    const now = positions[currentTrack];
    cells.forEach((cell, k) => {
      const i = currentPage * 16 + k;
      const used = i < t.length;
      const step = t.steps[i];
      const on = used && step.on;
      cell.className = 'seq-step';
      cell.classList.toggle('used', used);
      cell.classList.toggle('on', on);
      cell.classList.toggle('beat', k % 4 === 0);
      cell.classList.toggle('now', used && i === now);
      const parts: Node[] = [el('span', 'seq-step-num', String(i + 1))];
      if (on) {
        parts.push(el('span', 'seq-step-note', seqLanes[0].label(step.note)));
        const velocity = el('span', 'seq-step-vel');
        velocity.style.height = `${Math.round(step.velocity * 100)}%`;
        parts.push(velocity);
        const marks: string[] = [];
        if (step.ratchet > 1) marks.push('\u2022'.repeat(step.ratchet));
        if (step.chance < 100) marks.push(`${Math.round(step.chance)}%`);
        if (step.nudge > 0) marks.push('\u203a');
        if (marks.length) parts.push(el('span', 'seq-step-marks', marks.join(' ')));
      }
      cell.replaceChildren(...parts);
    });
  }
  function drawLanes(): void {
    laneButtons.forEach((button, n) => button.classList.toggle('sel', seqLanes[n] === lane));
  }
  function drawBars(): void {
    const t = track();
    barCells.forEach(({ bar, fill, label }, k) => {
      const i = currentPage * 16 + k;
      const used = i < t.length;
      const step = t.steps[i];
      const v = lane.read(step);
      const f = (v - lane.min) / (lane.max - lane.min);
      const bottom = lane.centred ? Math.min(f, 0.5) : 0;
      const height = lane.centred ? Math.abs(f - 0.5) : f;
      fill.style.bottom = `${bottom * 100}%`;
      fill.style.height = `${height * 100}%`;
      label.textContent = used ? lane.label(v) : '';
      bar.classList.toggle('used', used);
      bar.classList.toggle('on', used && step.on);
    });
  }
  function drawStepsKnob(): void {
    const t = track();
    const knob = Knob({
      size: 'sm', label: translate('Steps'), param: `seqTrack${currentTrack + 1}Length`, value: t.length, range: { min: 1, max: stepCount, step: 1 },
      default: 16,
      hint: translate('How many steps this track plays before it loops. Tracks of different lengths drift against each other.'),
      onChange(v) {
        t.length = Math.round(v);
        currentPage = Math.min(currentPage, pagesOf(t) - 1);
        drawPages();
        drawGrid();
        drawBars();
      },
    });
    stepsHolder.replaceChildren(knob);
    holdBackTitles(stepsHolder);
  }
  function redraw(): void {
    drawTracks();
    drawPages();
    drawGrid();
    drawLanes();
    drawBars();
    drawStepsKnob();
  }

  // Following playback from the meter snapshot.
  meterPoller.subscribe((snapshot) => {
    if (!group.el.isConnected) return false;
    const list = Array.isArray(snapshot.seq) ? snapshot.seq : [];
    if (!list.length || !list.some((p, i) => p !== positions[i])) return true;
    positions = list.slice(0, trackCount);
    const p = positions[currentTrack];
    const t = track();
    if (p !== noPosition && p < t.length && Math.floor(p / 16) !== currentPage) currentPage = Math.floor(p / 16);
    drawPages();
    drawGrid();
    if (p !== noPosition) drawBars();
    return true;
  });

  group.body.append(identity, choices, trackRows, pageRow, grid, laneRow, bars, foot);
  FoldButton(group, 'seq');
  drawOff();
  drawPlay();
  drawIdentity();
  redraw();
  return group.el;
}
