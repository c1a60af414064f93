// Extra rules of the themes that restyle more than colours: the product name, panels, buttons, focus.
const brandGlow = (colour: string, glow: string, spacing = '.12em') =>
  `.brand { color: ${colour}; text-shadow: 0 0 10px ${glow}, 0 0 2px ${glow}; letter-spacing: ${spacing}; }`;
const roundButtons = (px: number) => `.btn, .lang-btn, .tb-zoom { border-radius: ${px}px; }`;

export const themeCss: Readonly<Record<string, string>> = {
  tcblack: `* { text-shadow: none !important; }
.group, .titlebar, .modal, .keyboard-wrap { border-radius: 0; box-shadow: none; }
.brand { letter-spacing: .04em; }`,
  classic: `.group, .titlebar, .modal { border: 3px double #55FFFF; box-shadow: none; }
.group > h3, .modal-title { color: #FFFF55; }
.btn.primary { background: #00AAAA; color: #000; }
.brand { color: #FFFF55; text-shadow: none; }`,
  matrix: `${brandGlow('#00FF41', 'rgba(0,255,65,.8)', '.3em')}
.group, .titlebar, .modal { box-shadow: 0 0 18px rgba(0,255,65,.08), inset 0 0 0 1px rgba(0,255,65,.12); }`,
  linux: `.brand::before { content: '$ '; color: #8AE234; }
.brand { text-transform: none; letter-spacing: 0; text-shadow: none; }
.group, .titlebar { box-shadow: none; }`,
  cartoon: `.group, .titlebar, .modal, .btn, .keyboard-wrap { border: 3px solid #1B1B1B; box-shadow: 4px 4px 0 #1B1B1B; }
.btn { transform: rotate(-1deg); transition: transform .12s; }
.btn:hover:not(:disabled) { transform: rotate(1deg) translateY(-2px); }
.brand { font-size: 18px; color: #E62E72; text-shadow: 2px 2px 0 #1B1B1B; }`,
  highvis: `.group, .titlebar, .modal, .btn, .ctl-value, .setting-select { border-width: 2px; }
*:focus-visible, *:focus { outline: 3px solid #00E5FF !important; outline-offset: 2px; }
.brand { color: #FFD600; text-shadow: none; }`,
  western: `.brand { font-family: 'Rye', var(--font-ui); color: #7A2E0E; text-shadow: 1px 1px 0 #F4E4C1; letter-spacing: .06em; }
.group, .titlebar, .modal { box-shadow: inset 0 0 0 1px rgba(255,244,224,.6), 0 4px 10px rgba(60,30,10,.25); }`,
  mars: `${brandGlow('#FFB089', 'rgba(232,96,44,.75)', '.22em')}`,
  tropical: `.brand { color: #E8541E; text-shadow: 1px 1px 0 #FFD166; }
.titlebar { border-bottom: 3px solid #0F9D58; }`,
  france: `.titlebar { border-top: 4px solid transparent; border-image: linear-gradient(90deg, #0055A4 0 33.3%, #FFFFFF 33.3% 66.6%, #EF4135 66.6%) 1; }
.brand { color: #0055A4; text-shadow: none; }`,
  pizza: `.brand { color: #C8102E; text-shadow: 1px 1px 0 #FFD08A; }
.btn.primary { background: #C8102E; }`,
  rockies: `${brandGlow('#FFD2B0', 'rgba(240,138,75,.6)', '.16em')}
.group, .titlebar { backdrop-filter: blur(3px); }`,
  iceland: `.brand { color: #1F7FAE; text-shadow: 0 0 8px rgba(120,220,255,.8); }
.group, .titlebar { box-shadow: inset 0 1px 0 rgba(255,255,255,.9), 0 6px 18px rgba(31,127,174,.12); }`,
  sugar: `.titlebar { background: repeating-linear-gradient(135deg, #FFFFFF 0 14px, #FFF0F7 14px 28px); }
.brand { color: #D63F8E; text-shadow: 1px 1px 0 #FFFFFF; }`,
  halloween: `${brandGlow('#FF7518', 'rgba(255,117,24,.7)', '.04em')}`,
  christmas: `.brand { color: #E8C15A; text-shadow: 0 0 8px rgba(212,42,42,.8); }
.titlebar { border-color: rgba(232,193,90,.45); }`,
  easter: `.titlebar { background: linear-gradient(90deg, #FFF1F6, #F1ECFF, #EAFBF1, #FFF9E0); }
.brand { color: #8450C8; text-shadow: none; }`,
  lightning: `${brandGlow('#E6F0FF', 'rgba(90,169,255,.9)', '.1em')}`,
  metallic: `.btn { background: linear-gradient(180deg, #4A525B 0%, #343A41 48%, #2A2F35 52%, #3A4047 100%); border-color: rgba(255,255,255,.14); }
.btn.primary { background: linear-gradient(180deg, #E8EDF2 0%, #BCC6D0 50%, #A9B4C0 100%); color: #121518; }
.brand { color: #DDE3EA; text-shadow: 0 1px 0 #000, 0 -1px 0 rgba(255,255,255,.25); }`,
  underwater: `${brandGlow('#9FF3FF', 'rgba(25,195,214,.7)', '.14em')}`,
  aliens: `${brandGlow('#39FF88', 'rgba(57,255,136,.75)', '.2em')}`,
  bloody: `${brandGlow('#E0202E', 'rgba(193,18,31,.8)', '.04em')}`,
  channel: `.brand { color: #F5F1E8; text-shadow: none; letter-spacing: .3em; }
.titlebar, .modal { border-color: rgba(201,169,110,.45); }`,
  sunny: `.brand { color: #B35C00; text-shadow: 0 0 12px rgba(255,214,0,.9); }`,
  purplerain: `${brandGlow('#E2C2FF', 'rgba(166,77,255,.85)', '.14em')}`,
  rainforest: `${brandGlow('#BDF5CF', 'rgba(47,191,113,.6)', '.12em')}`,
  '8bit': `* { image-rendering: pixelated; }
.group, .titlebar, .modal, .btn, .keyboard-wrap { border: 3px solid #FCFCFC; border-radius: 0; box-shadow: 4px 4px 0 #000; }
.btn.primary { background: #D82800; color: #FFFFFF; }
.btn:hover:not(:disabled) { background: #FC7460; color: #000; }
.brand { color: #F8D878; text-shadow: 2px 2px 0 #000; }`,
  moon: `${brandGlow('#F3F5FF', 'rgba(201,211,242,.6)', '.2em')}`,
  america: `.brand { color: #FFFFFF; text-shadow: 0 0 8px rgba(210,47,60,.8); }
.titlebar { border-bottom: 3px solid #D22F3C; }`,
  pattaya: `${brandGlow('#FFD1EA', 'rgba(255,46,154,.95)', '.16em')}`,
  burgers: `${brandGlow('#FFE2BE', 'rgba(255,138,31,.9)', '.12em')}`,
  sushi: `.brand { color: #F7EEE6; text-shadow: 0 0 10px rgba(240,122,90,.7); letter-spacing: .2em; }`,
  amiga: `.btn { border: 2px solid; border-color: #FFFFFF #000000 #000000 #FFFFFF; box-shadow: none; border-radius: 0; }
.btn.primary { background: #3D5FA0; }
.titlebar { background: #FFFFFF; border: 2px solid #000; }
.brand { color: #3D5FA0; text-shadow: none; }`,
  msx: `${brandGlow('#FFFFFF', 'rgba(255,80,80,.8)', '.2em')}`,
  colecovision: `.brand { background: linear-gradient(90deg, #FF4D4D, #FF8C1A, #FFD23F, #5CD65C, #3FA9F5); -webkit-background-clip: text; background-clip: text; color: transparent; text-shadow: none; }`,
  'zx-spectrum': `.titlebar { border-bottom: 4px solid transparent; border-image: linear-gradient(90deg, #FF3B3B 0 25%, #FFFF00 25% 50%, #33E033 50% 75%, #00D7D7 75%) 1; }
.brand { color: #FFFFFF; text-shadow: none; }`,
  catlife: `.brand { color: #C45F1A; text-shadow: none; }`,
  doglife: `.brand { color: #C0392B; text-shadow: none; }`,
  mario: `.brand { color: #FFFFFF; text-shadow: 2px 2px 0 #000; }
.titlebar { background: #D8201C; border-color: #000; }
.titlebar .brand { color: #FFFFFF; }
.btn.primary { background: #D8201C; }`,
  cs: `.brand { color: #E0A030; text-shadow: 0 0 6px rgba(224,160,48,.6); letter-spacing: .2em; }`,
  chess: `.brand { color: #F3EDE2; text-shadow: none; letter-spacing: .24em; }`,
  win10: `.group, .titlebar, .modal, .btn, .keyboard-wrap, .tb-zoom, .lang-btn { border-radius: 0; }
.group, .titlebar { box-shadow: 0 1px 3px rgba(0,0,0,.12); }
.brand { text-shadow: none; }`,
  winvista: `.titlebar, .btn { background-image: linear-gradient(180deg, rgba(255,255,255,.22) 0%, rgba(255,255,255,.06) 50%, rgba(0,0,0,.12) 51%, rgba(255,255,255,.04) 100%); }
.brand { color: #FFFFFF; text-shadow: 0 0 10px rgba(63,169,245,.9); }`,
  win95: `.group, .titlebar, .modal, .btn, .keyboard-wrap, .tb-zoom, .lang-btn { border-radius: 0; box-shadow: none; }
.group, .titlebar, .modal, .btn, .lang-btn { border: 2px solid; border-color: #FFFFFF #808080 #808080 #FFFFFF; }
.btn { background: #C0C0C0; }
.btn.primary { background: #C0C0C0; color: #000; outline: 1px solid #000; }
.modal-head { background: linear-gradient(90deg, #000080, #1084D0); color: #FFFFFF; }
.footer { background: #C0C0C0; border: 2px solid; border-color: #808080 #FFFFFF #FFFFFF #808080; padding: 4px 6px; }
.brand { text-shadow: none; }`,
  'osx-mavericks': roundButtons(12),
  'osx-leopard': `${roundButtons(12)}
.titlebar { background: linear-gradient(180deg, #E8E8E8, #C8C8C8); }`,
  'osx-tiger': `.btn.primary { background: linear-gradient(180deg, #A9CDF5 0%, #4C8FE0 50%, #2A6BD0 51%, #6FAAF0 100%); color: #FFFFFF; border-radius: 12px; }
.btn { border-radius: 12px; }
.titlebar { background: linear-gradient(180deg, #F2F2F2, #CFCFCF); }`,
};
