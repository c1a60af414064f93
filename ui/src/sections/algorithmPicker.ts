// Steps through the FM source's 32 algorithms with their operator diagram; the wheel over the picture steps too.
import { sendParam } from '../bridge/params';
import { translate } from '../i18n/translate';
import { setHelp } from '../shell/helpBubbles';
import { clamp, el } from '../widgets/dom';
import { onWheelTurn } from '../widgets/wheelGesture';
import { drawAlgorithm } from './algorithms';

export function AlgorithmPicker(record: Record<string, unknown>, onChange?: () => void): HTMLElement {
  let current = clamp(Math.round(Number(record.dx7Algorithm) || 0), 0, 31);
  const picker = el('div', 'dx-algo-pick');
  const picture = el('div', 'dx-algo-pic');
  const row = el('div', 'dx-step-row');
  const previous = el('button', 'dx-step', '\u2039');
  const next = el('button', 'dx-step', '\u203a');
  previous.type = next.type = 'button';
  const name = el('span', 'dx-algo-name');
  row.append(previous, name, next);
  picker.append(picture, row);

  function draw(): void {
    picture.replaceChildren(drawAlgorithm(current, 132, 96));
    name.textContent = translate('Algorithm {n}', { n: current + 1 });
    previous.disabled = current <= 0;
    next.disabled = current >= 31;
    setHelp(previous, current <= 0 ? translate('First algorithm') : translate('Algorithm {n}', { n: current }));
    setHelp(next, current >= 31 ? translate('Last algorithm') : translate('Algorithm {n}', { n: current + 2 }));
  }
  function step(by: number): void {
    const target = clamp(current + by, 0, 31);
    if (target === current) return;
    current = target;
    record.dx7Algorithm = current;
    void sendParam('osc8Dx7Algorithm', current);
    draw();
    onChange?.();
  }
  previous.addEventListener('click', () => step(-1));
  next.addEventListener('click', () => step(1));
  onWheelTurn(picture, (event) => step(event.deltaY > 0 ? 1 : -1));
  draw();
  return picker;
}
