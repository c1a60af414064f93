// The sixteen generated background pictures, made once when the page loads, as CSS url() values.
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

export const themePictures: Readonly<Record<string, string>> = Object.fromEntries(
  Object.entries(scenes).map(([id, scene]) => [id, svgBackground(scene())]),
);
