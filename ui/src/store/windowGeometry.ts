// The window's size and place are the page's to keep: restored at start-up, stored 500 ms after a change.
import { readSetting, writeSetting } from './settings';
import { isRecord } from './synthParams';

export interface WindowGeometry {
  width: number;
  height: number;
  x?: number;
  y?: number;
  maximized: boolean;
}

// The shell's window interface, present only inside the program.
export interface ShellWindow {
  setInnerSize(width: number, height: number): Promise<void>;
  setOuterPosition(x: number, y: number): Promise<void>;
  maximize(): Promise<void>;
  innerSize(): Promise<{ width: number; height: number }>;
  outerPosition(): Promise<{ x: number; y: number }>;
  isMaximized(): Promise<boolean>;
  scaleFactor(): Promise<number>;
  onResized(handler: () => void): Promise<unknown>;
  onMoved(handler: () => void): Promise<unknown>;
}

export function geometryToRestore(stored: unknown, heightMigrated: boolean): { geometry: WindowGeometry; migrate: boolean } | null {
  if (!isRecord(stored)) return null;
  const { width, height, x, y, maximized } = stored;
  if (typeof width !== 'number' || typeof height !== 'number' || !(width > 200) || !(height > 200)) return null;
  let h = Math.round(height);
  let migrate = false;
  if (!heightMigrated && h < 900) {
    h = 1000;
    migrate = true;
  }
  const geometry: WindowGeometry = { width: Math.round(width), height: h, maximized: maximized === true };
  if (typeof x === 'number' && typeof y === 'number') {
    geometry.x = Math.round(x);
    geometry.y = Math.round(y);
  }
  return { geometry, migrate };
}

export async function restoreWindowGeometry(shellWindow: ShellWindow | null): Promise<void> {
  const plan = geometryToRestore(readSetting<unknown>('windowSize', null), readSetting<unknown>('winHeightMigrated', false) === true);
  if (!plan || !shellWindow) return;
  if (plan.migrate) writeSetting('winHeightMigrated', true);
  const { geometry } = plan;
  try {
    await shellWindow.setInnerSize(geometry.width, geometry.height);
    if (geometry.x !== undefined && geometry.y !== undefined) await shellWindow.setOuterPosition(geometry.x, geometry.y);
    if (geometry.maximized) await shellWindow.maximize();
  } catch {
    // The window stays as the shell opened it.
  }
}

export function watchWindowGeometry(shellWindow: ShellWindow | null): void {
  if (!shellWindow) return;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const store = async () => {
    try {
      const [size, position, maximized, scale] = await Promise.all([
        shellWindow.innerSize(), shellWindow.outerPosition(), shellWindow.isMaximized(), shellWindow.scaleFactor(),
      ]);
      const s = scale || 1;
      writeSetting('windowSize', { width: size.width / s, height: size.height / s, x: position.x / s, y: position.y / s, maximized });
    } catch {
      // Nothing stored this time.
    }
  };
  const restart = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      void store();
    }, 500);
  };
  void shellWindow.onResized(restart).catch(() => {});
  void shellWindow.onMoved(restart).catch(() => {});
}
