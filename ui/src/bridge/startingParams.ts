// The back end's parameters are asked for as soon as the page's script runs, so the answer travels
// while the rest of the script and the language's texts load, instead of after them.
import { invokeCommand } from './commands';

let early: Promise<unknown> | null = null;

export function askParamsEarly(): void {
  early ??= invokeCommand('get_params');
  early.catch(() => {}); // the start-up reads the failure
}

// The early answer once, then a new call.
export function startingParams(): Promise<unknown> {
  const answer = early ?? invokeCommand('get_params');
  early = null;
  return answer;
}
