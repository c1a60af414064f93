// The Mod Matrix: up to 32 routes, each a source, a destination and an amount; every change sends the whole list.
import { buildRows, drawing } from '../layout/sectionInputs';
import { errorText, invokeCommand } from '../bridge/commands';
import { translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import { showStatus } from '../shell/status';
import { noteChange } from '../store/history';
import { setWorkingPatch } from '../store/patchStore';
import type { ModRoute, SynthParams } from '../store/synthParams';
import { el } from '../widgets/dom';
import { FoldButton, SectionGroup } from '../widgets/frames';
import { Knob } from '../widgets/knob';
import { clampModAmount, modAmountRange, modDestinations, modSources } from './modRoutes';
import { choiceList } from './sectionParts';

// Names that the tables translate elsewhere show translated here too; the rest stay as they are.
const shownNames = (names: readonly (readonly [string, string])[]): [string, string][] =>
  names.map(([value, label]) => [value, translate(label)]);
// Made once, so that every row's lists are copies of the same two.
let routeChoices: { sources: [string, string][]; destinations: [string, string][] } | null = null;
const choices = () => (routeChoices ??= { sources: shownNames(modSources), destinations: shownNames(modDestinations) });

export const maxRoutes = 32;

export function newRoute(): ModRoute {
  return { source: 'lfo1', dest: 'cutoff', amount: 500 };
}

export function ModMatrixSection(record: SynthParams): HTMLElement {
  const group = SectionGroup(translate('Mod Matrix'), 'matrix-group');
  if (!Array.isArray(record.mods)) record.mods = [];
  const routes = record.mods;
  const full = el('div', 'hint mod-full', translate('32 routes (full)'));
  const add = el('button', 'btn small mod-add', `+ ${translate('Route')}`);
  add.type = 'button';
  setHelp(add, translate('Add a modulation route (32 maximum)'));

  function send(): void {
    invokeCommand<SynthParams>('set_mods', { mods: routes.slice(0, maxRoutes) })
      .then((answer) => {
        setWorkingPatch(answer);
        noteChange();
      })
      .catch((e) => showStatus(errorText(e)));
  }

  function routeRow(route: ModRoute, index: number): HTMLElement {
    const row = el('div', 'mod-row');
    const source = choiceList('mod-source', choices().sources, route.source);
    source.addEventListener('change', () => {
      route.source = source.value;
      send();
    });
    const dest = choiceList('mod-dest', choices().destinations, route.dest);
    dest.addEventListener('change', () => {
      route.dest = dest.value;
      route.amount = clampModAmount(route.dest, route.amount);
      send();
      draw();
    });
    const r = modAmountRange(route.dest);
    const shown = clampModAmount(route.dest, route.amount);
    // The knob's values reach the back end only as the whole list; a drag sends through the knob's 40 ms throttle.
    const amount = Knob({
      size: 'xs', hideLabel: true, param: `mod${index + 1}Amount`, value: shown, range: { min: -r, max: r },
      onChange: (value) => (route.amount = value),
      send: () => send(),
    });
    const remove = el('button', 'btn small mod-remove', '\u2715');
    remove.type = 'button';
    setHelp(remove, translate('Remove route'));
    remove.addEventListener('click', () => {
      routes.splice(index, 1);
      send();
      draw();
    });
    row.append(source, dest, amount, remove);
    return row;
  }

  // Each route's row can be built again alone when a new patch changes it; another number of routes
  // adds or drops rows at the end.
  const rows = el('div', 'mod-rows');
  const routeCount = (r: SynthParams) => Math.min(r.mods.length, maxRoutes);
  buildRows(record, rows, routeCount, (r, index) => [routeRow(r.mods[index], index)]);
  const drawFull = drawing(() => (full.hidden = routes.length < maxRoutes));
  function draw(): void {
    rows.replaceChildren();
    buildRows(record, rows, routeCount, (r, index) => [routeRow(r.mods[index], index)]);
    drawFull();
  }
  add.addEventListener('click', () => {
    if (routes.length >= maxRoutes) return;
    routes.push(newRoute());
    send();
    draw();
  });
  group.body.append(rows, full, add);
  FoldButton(group, 'modmatrix');
  return group.el;
}
