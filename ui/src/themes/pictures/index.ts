// The sixteen generated background pictures as CSS url() values. Each is drawn the first time it is
// asked for and kept, so that start-up pays only for the picture of the theme in force.
import { amigaPicture, colecovisionPicture, msxPicture, zxSpectrumPicture } from './computers';
import { chessPicture, counterStrikePicture, marioPicture } from './games';
import { svgBackground } from './kit';
import { burgersPicture, pattayaPicture, sushiPicture } from './nightlife';
import { catPicture, dogPicture } from './pets';
import { americaPicture, lightningPicture, moonPicture, rockiesPicture } from './skies';

const scenes: Record<string, () => string> = {
  moon: moonPicture,
  america: americaPicture,
  pattaya: pattayaPicture,
  burgers: burgersPicture,
  sushi: sushiPicture,
  amiga: amigaPicture,
  msx: msxPicture,
  colecovision: colecovisionPicture,
  'zx-spectrum': zxSpectrumPicture,
  catlife: catPicture,
  doglife: dogPicture,
  mario: marioPicture,
  cs: counterStrikePicture,
  chess: chessPicture,
  rockies: rockiesPicture,
  lightning: lightningPicture,
};

export const pictureThemes: readonly string[] = Object.keys(scenes);

const drawn = new Map<string, string>();

export function themePicture(id: string): string | undefined {
  const scene = scenes[id];
  if (!scene) return undefined;
  let picture = drawn.get(id);
  if (picture === undefined) drawn.set(id, (picture = svgBackground(scene())));
  return picture;
}
