// The 89 built-in themes, in the Skins dialog's order. Each is a palette with its own page background,
// corner radii and extra rules; base variables, fonts and pictures are merged in once at load.
import { pictureThemes, themePicture } from './pictures';
import { fontVars, themeFonts } from './themeFonts';
import { themeCss } from './themeCss';
import { baseThemeVars, glowBackground, paletteVars, systemFontUi, type Palette, type ThemeRecord } from './themeRecord';

interface ThemeSpec {
  id: string;
  name: string;
  dark: boolean;
  palette: Palette;
  // The page background: a CSS background, or the stops of the gradient under the theme's picture.
  app?: string | string[];
  radius?: [string, string];
  plain?: boolean; // no soft accent, hover, track or glow of its own
  // The system and home-computer looks keep their panels and dialogs in the section colour itself.
  noPanelBg?: boolean;
  noDialogBg?: boolean;
  vars?: Record<string, string>;
}

type P = Palette;
const pal = (bg: string, panel: string, alt: string, fg: string, dim: string, accent: string, accentFg: string,
  marked: string, danger: string, ok: string, more: Partial<P> = {}): P =>
  ({ bg, panel, alt, fg, dim, accent, accentFg, marked, danger, ok, ...more });

const windowsUi = systemFontUi("'Segoe UI Variable Text', Tahoma");
const macUi = systemFontUi("'SF Pro Text', 'Helvetica Neue'");
const classicMacUi = systemFontUi("'Lucida Grande', 'Helvetica Neue'");
const ubuntuUi = systemFontUi("Ubuntu, Cantarell, 'DejaVu Sans'");
const r = (a: number, b: number): [string, string] => [`${a}px`, `${b}px`];

const specs: ThemeSpec[] = [
  {
    id: 'holvane', name: 'Holvane Blue (default)', dark: true, radius: r(14, 9),
    palette: pal('#04091C', '#08142F', '#0C1C42', '#EAF4FF', '#8FA9CC', '#1E9BFF', '#FFFFFF', '#FFD166', '#FF6B7A', '#3DDC97',
      { soft: '#5FC4FF', border: 'rgba(95,196,255,.18)', track: '#122244' }),
    app: glowBackground('rgba(95,196,255,.16)', '#102658', '#04091C'),
    vars: { cursor: 'rgba(30,155,255,.30)', 'cursor-off': 'rgba(95,196,255,.10)', glow: 'rgba(30,155,255,.55)' },
  },
  {
    id: 'holvane-light', name: 'Holvane Bright', dark: false, radius: r(14, 9),
    palette: pal('#EEF5FF', '#FFFFFF', '#F2F7FF', '#081733', '#3F5A80', '#1E9BFF', '#FFFFFF', '#C2410C', '#E0344B', '#12A870',
      { soft: '#1584E6', border: 'rgba(30,120,220,.22)', track: '#D6E6FA' }),
    app: glowBackground('rgba(95,196,255,.35)', '#DCEBFF', '#F6FAFF'),
    vars: { cursor: 'rgba(30,155,255,.20)', 'cursor-off': 'rgba(30,155,255,.08)', glow: 'rgba(30,155,255,.35)' },
  },
  {
    id: 'tcblack', name: 'Black Skin', dark: true, radius: r(0, 2),
    palette: pal('#000000', '#0B0B0B', '#171717', '#F2F2F2', '#A8A8A8', '#2F7DE1', '#FFFFFF', '#F5C518', '#FF5252', '#4CD964', { border: '#2A2A2A' }),
    app: 'linear-gradient(180deg, #0A0A0A 0%, #000000 100%)',
    vars: {
      'font-ui': systemFontUi("'Segoe UI', 'Segoe UI Variable Text'"),
      'font-mono': "Consolas, 'Cascadia Mono', 'JetBrains Mono', ui-monospace, monospace",
      'font-size': '15px', 'row-h': '29px', gap: '6px',
    },
  },
  {
    id: 'harbor', name: 'Harbor', dark: true, plain: true, noPanelBg: true, noDialogBg: true,
    palette: pal('#0D1A24', '#132531', '#1A3140', '#E4EEF2', '#98B0BC', '#2FA4A9', '#FFFFFF', '#F2B84B', '#EE6A5F', '#55C98D'),
  },
  {
    id: 'daylight', name: 'Daylight', dark: false, plain: true, noPanelBg: true, noDialogBg: true,
    palette: pal('#F6F3EC', '#FFFFFF', '#F2EEE5', '#1F2328', '#565E6A', '#C8581A', '#FFFFFF', '#B7791F', '#CC2F3B', '#1E8E57'),
  },
  {
    id: 'nord', name: 'Nord', dark: true, plain: true, noPanelBg: true, noDialogBg: true, radius: r(8, 5),
    palette: pal('#2E3440', '#3B4252', '#434C5E', '#ECEFF4', '#C2CAD8', '#88C0D0', '#242932', '#EBCB8B', '#BF616A', '#A3BE8C',
      { border: 'rgba(136,192,208,.24)' }),
  },
  {
    id: 'dracula', name: 'Dracula', dark: true, plain: true, noPanelBg: true, noDialogBg: true, radius: r(8, 5),
    palette: pal('#21222C', '#282A36', '#343746', '#F8F8F2', '#AEB6DC', '#BD93F9', '#FFFFFF', '#F1FA8C', '#FF5555', '#50FA7B',
      { border: 'rgba(189,147,249,.22)' }),
  },
  {
    id: 'solarized', name: 'Solarized Dark', dark: true, plain: true, noPanelBg: true, noDialogBg: true, radius: r(6, 4),
    palette: pal('#002B36', '#073642', '#073A47', '#EEE8D5', '#93A1A1', '#268BD2', '#FDF6E3', '#B58900', '#DC322F', '#859900',
      { border: 'rgba(147,161,161,.22)' }),
  },
  {
    id: 'classic', name: 'Classic Blue (Norton style)', dark: true, plain: true, noPanelBg: true, noDialogBg: true, radius: r(0, 0),
    palette: pal('#000080', '#0000AA', '#000088', '#55FFFF', '#C0C0C0', '#00AAAA', '#000000', '#FFFF55', '#FF5555', '#55FF55',
      { border: '#55FFFF' }),
    vars: { 'row-h': '24px', gap: '6px' },
  },
  {
    id: 'terminal', name: 'Phosphor', dark: true, plain: true, noPanelBg: true, noDialogBg: true, radius: r(3, 2),
    palette: pal('#021207', '#04200C', '#072C12', '#7CFF9B', '#4FCC72', '#33FF66', '#021006', '#C8FF5A', '#FF6B4A', '#33FF66',
      { border: 'rgba(51,255,102,.25)' }),
    vars: { gap: '8px' },
  },
  {
    id: 'matrix', name: 'Matrix', dark: true, radius: r(2, 2),
    palette: pal('#000000', '#020C04', '#05160A', '#A6FFB9', '#3CCB61', '#00FF41', '#001A06', '#D4FF00', '#FF3B3B', '#00FF41',
      { border: 'rgba(0,255,65,.28)', soft: '#6BFF8E' }),
    app: 'repeating-linear-gradient(90deg, rgba(0,255,65,.035) 0 2px, transparent 2px 23px), linear-gradient(180deg, #001A06 0%, #000000 70%)',
    vars: { gap: '8px' },
  },
  {
    id: 'linux', name: 'Linux Terminal', dark: true, noPanelBg: true, noDialogBg: true, radius: r(4, 3),
    palette: pal('#0C0C0C', '#141414', '#1E1E1E', '#D3D7CF', '#A2A69F', '#8AE234', '#0C0C0C', '#FCE94F', '#EF2929', '#8AE234',
      { border: '#2E3436', soft: '#729FCF' }),
    vars: { 'row-h': '25px' },
  },
  {
    id: 'cartoon', name: 'Cartoon', dark: false, radius: r(16, 10),
    palette: pal('#FFF1C9', '#FFFFFF', '#FFF8E4', '#1B1B1B', '#474747', '#E62E72', '#FFFFFF', '#D98E00', '#E53935', '#2E9E44',
      { border: '#1B1B1B' }),
    app: 'radial-gradient(circle at 1px 1px, rgba(230,46,114,.16) 1.5px, transparent 2px) 0 0 / 16px 16px, linear-gradient(180deg, #FFE08A 0%, #FFF4D6 100%)',
    vars: { gap: '12px', 'row-h': '30px' },
  },
  {
    id: 'highvis', name: 'High Visibility (large text)', dark: true, noPanelBg: true, noDialogBg: true, radius: r(6, 4),
    palette: pal('#000000', '#000000', '#141414', '#FFFFFF', '#E6E6E6', '#FFD600', '#000000', '#FFD600', '#FF5C5C', '#00E676',
      { border: '#FFFFFF', soft: '#FFE766' }),
    vars: { 'font-size': '17px', 'row-h': '34px', gap: '12px' },
  },
  {
    id: 'western', name: 'Wild West', dark: false, radius: r(6, 4),
    palette: pal('#E4C994', '#F4E4C1', '#EAD4A6', '#2B1A0E', '#5A3B20', '#A0461C', '#FFF4E0', '#9A6B00', '#A3201A', '#4E7A28',
      { border: 'rgba(90,59,32,.35)' }),
    app: 'repeating-linear-gradient(0deg, rgba(120,70,30,.07) 0 3px, transparent 3px 9px), linear-gradient(180deg, #F0D9A8 0%, #C99A5B 100%)',
    vars: { gap: '12px' },
  },
  {
    id: 'aquamarine', name: 'Aquamarine', dark: true, radius: r(14, 8),
    palette: pal('#032326', '#063539', '#0A4448', '#E3FFFB', '#93D4CB', '#3FE0C5', '#022022', '#FFD27A', '#FF7A85', '#6EF0A0'),
    app: glowBackground('rgba(63,224,197,.18)', '#07494D', '#021A1C'),
  },
  {
    id: 'mars', name: 'Mars Explorer', dark: true, radius: r(10, 6),
    palette: pal('#170804', '#2A120A', '#381A10', '#FCE7DA', '#D8A58B', '#E8602C', '#FFFFFF', '#FFB347', '#FF5A4E', '#7ED6A0'),
    app: 'radial-gradient(900px 900px at 85% 120%, rgba(232,96,44,.35), transparent 60%), radial-gradient(600px 300px at 20% -5%, rgba(255,179,71,.14), transparent 70%), linear-gradient(180deg, #2B0F07 0%, #120503 100%)',
  },
  {
    id: 'chocolate', name: 'Chocolate', dark: true, radius: r(12, 7),
    palette: pal('#1A0F0A', '#2B1A12', '#37231A', '#F6E6D6', '#CCAD92', '#C9873F', '#FFFFFF', '#E8B86A', '#E0645A', '#8FC17A'),
    app: glowBackground('rgba(201,135,63,.16)', '#3A2418', '#140B07'),
  },
  {
    id: 'tropical', name: 'Tropical', dark: false, radius: r(16, 10),
    palette: pal('#E2F8EE', '#FFFFFF', '#EFFBF5', '#0B3B34', '#2C665C', '#E8541E', '#FFFFFF', '#C77800', '#D7263D', '#0F9D58'),
    app: 'radial-gradient(700px 400px at 10% 0%, rgba(255,190,60,.35), transparent 70%), radial-gradient(800px 500px at 100% 100%, rgba(0,180,160,.25), transparent 70%), linear-gradient(180deg, #D4F6E6 0%, #FFF6DD 100%)',
    vars: { gap: '12px' },
  },
  {
    id: 'rainy', name: 'Rainy Days', dark: true, radius: r(10, 6),
    palette: pal('#141A21', '#1C242D', '#243039', '#E3EAF0', '#A0B1BF', '#6E9BC5', '#FFFFFF', '#E8C872', '#E57373', '#7FC8A9'),
    app: 'repeating-linear-gradient(104deg, rgba(170,200,230,.05) 0 1px, transparent 1px 14px), linear-gradient(180deg, #2A3744 0%, #11161C 100%)',
  },
  {
    id: 'france', name: 'France (Bleu Blanc Rouge)', dark: false, radius: r(8, 5),
    palette: pal('#F2F4FA', '#FFFFFF', '#EEF2FA', '#0B1F4D', '#3A4C77', '#0055A4', '#FFFFFF', '#B26B00', '#D62F24', '#1F8A4C'),
    app: 'linear-gradient(90deg, rgba(0,85,164,.10) 0 33.3%, rgba(255,255,255,0) 33.3% 66.6%, rgba(239,65,53,.10) 66.6%), linear-gradient(180deg, #F7F8FC 0%, #E9EDF6 100%)',
  },
  {
    id: 'pizza', name: 'Pepperoni Pizza', dark: false, radius: r(14, 9),
    palette: pal('#FFF0DA', '#FFFBF2', '#FFEFD2', '#3A1A0A', '#6B3A1E', '#C8102E', '#FFFFFF', '#B36B00', '#B00020', '#2E7D32'),
    app: 'repeating-linear-gradient(0deg, rgba(200,16,46,.07) 0 28px, transparent 28px 56px), repeating-linear-gradient(90deg, rgba(200,16,46,.07) 0 28px, transparent 28px 56px), linear-gradient(180deg, #FFF6E8 0%, #FFE3BD 100%)',
    vars: { 'font-size': '14.5px', gap: '11px' },
  },
  {
    id: 'rockies', name: 'Rocky Mountains', dark: true, radius: r(12, 7),
    palette: pal('#0B1322', 'rgba(14,24,42,.9)', '#17243D', '#EEF3FA', '#AEBDD0', '#F08A4B', '#FFFFFF', '#FFC46B', '#FF6B6B', '#6FD08C'),
    app: ['#1B2A4A', '#6B4A5E', '#D9825A', '#0B1322'],
  },
  {
    id: 'iceland', name: 'Cold Iceland', dark: false, radius: r(12, 7),
    palette: pal('#E6F1F7', '#FFFFFF', '#F0F7FB', '#0D2A3A', '#3C5A6C', '#1F7FAE', '#FFFFFF', '#B45F06', '#C62828', '#15803D',
      { border: 'rgba(31,127,174,.25)' }),
    app: 'radial-gradient(900px 320px at 30% -8%, rgba(90,230,190,.28), transparent 70%), radial-gradient(700px 300px at 85% 0%, rgba(120,160,255,.22), transparent 70%), linear-gradient(180deg, #DDEFF8 0%, #F7FBFD 100%)',
  },
  {
    id: 'swamps', name: 'Swamps', dark: true, radius: r(10, 6),
    palette: pal('#0E140A', '#172012', '#1F2A18', '#E4ECD4', '#A9B791', '#8DB03E', '#FFFFFF', '#D9B44A', '#D9644A', '#8DB03E'),
    app: 'radial-gradient(900px 400px at 20% 110%, rgba(141,176,62,.18), transparent 70%), radial-gradient(700px 350px at 90% 0%, rgba(90,110,60,.25), transparent 70%), linear-gradient(180deg, #1C2614 0%, #0A0F07 100%)',
  },
  {
    id: 'nude', name: 'Nude Body', dark: false, radius: r(16, 10),
    palette: pal('#F3E6DC', '#FBF4EE', '#F1E2D6', '#3B2A22', '#6A5044', '#A8654A', '#FFFFFF', '#A0612E', '#B23A3A', '#4F7D4A'),
    app: glowBackground('rgba(232,190,165,.45)', '#EBD5C5', '#F8EEE6'),
  },
  {
    id: 'sugar', name: 'Sugar Sweet', dark: false, radius: r(18, 12),
    palette: pal('#FFEAF4', '#FFFFFF', '#FFF3F9', '#4A1838', '#7A4466', '#D63F8E', '#FFFFFF', '#C96A00', '#D62D5B', '#2E9C6E'),
    app: 'radial-gradient(circle at 12px 12px, rgba(255,255,255,.7) 3px, transparent 4px) 0 0 / 36px 36px, linear-gradient(180deg, #FFD3E8 0%, #E8E0FF 100%)',
    vars: { gap: '12px' },
  },
  {
    id: 'halloween', name: 'Halloween', dark: true, radius: r(10, 6),
    palette: pal('#0B0604', '#1A0F08', '#26170C', '#FFE9D2', '#D9A97F', '#FF7518', '#FFFFFF', '#FFB000', '#FF4040', '#9BD14A'),
    app: 'radial-gradient(800px 500px at 80% -10%, rgba(255,117,24,.28), transparent 65%), radial-gradient(900px 500px at 0% 100%, rgba(110,40,160,.30), transparent 70%), linear-gradient(180deg, #1E0D1E 0%, #080403 100%)',
  },
  {
    id: 'christmas', name: 'Christmas', dark: true, radius: r(12, 7),
    palette: pal('#0A1D13', '#12291B', '#183424', '#F6F1E6', '#C6D3BC', '#D42A2A', '#FFFFFF', '#E8C15A', '#FF5C5C', '#4CBF6B'),
    app: 'radial-gradient(circle at 20px 20px, rgba(255,255,255,.10) 1.5px, transparent 2.5px) 0 0 / 48px 48px, linear-gradient(180deg, #17402A 0%, #07150D 100%)',
  },
  {
    id: 'easter', name: 'Easter', dark: false, radius: r(18, 11),
    palette: pal('#F6F1FF', '#FFFFFF', '#F6F1FF', '#35264F', '#605080', '#8450C8', '#FFFFFF', '#B76E00', '#D6336C', '#2F9E6A'),
    app: 'radial-gradient(600px 300px at 10% 0%, rgba(255,230,120,.45), transparent 70%), radial-gradient(700px 400px at 90% 100%, rgba(150,220,180,.45), transparent 70%), linear-gradient(180deg, #F1E8FF 0%, #FFF5E6 100%)',
  },
  {
    id: 'lightning', name: 'Lightning', dark: true, radius: r(8, 5),
    palette: pal('#070A18', 'rgba(12,16,34,.9)', '#141B38', '#EEF2FF', '#A9B5DC', '#5AA9FF', '#FFFFFF', '#FFE45C', '#FF6B81', '#5CF2B0'),
    app: ['#1A2350', '#0C1230', '#05070F'],
  },
  {
    id: 'metallic', name: 'Metallic', dark: true, radius: r(6, 4),
    palette: pal('#17191C', '#24282D', '#2F343A', '#EEF1F4', '#B3BBC4', '#A6B9CC', '#121518', '#E3C16F', '#E5676B', '#7FCF9A',
      { border: 'rgba(200,210,220,.18)' }),
    app: 'repeating-linear-gradient(90deg, rgba(255,255,255,.018) 0 1px, transparent 1px 3px), linear-gradient(180deg, #3A3F46 0%, #15171A 100%)',
  },
  {
    id: 'underwater', name: 'Deep Underwater', dark: true, radius: r(16, 10),
    palette: pal('#021321', '#04203A', '#072B4A', '#E0F7FF', '#90C6DB', '#19C3D6', '#FFFFFF', '#F6D365', '#FF7B7B', '#4DE3A7'),
    app: 'linear-gradient(100deg, transparent 20%, rgba(120,220,255,.06) 25%, transparent 32%, transparent 55%, rgba(120,220,255,.05) 60%, transparent 66%), radial-gradient(1000px 500px at 50% -15%, rgba(25,195,214,.30), transparent 65%), linear-gradient(180deg, #07406A 0%, #010A14 100%)',
  },
  {
    id: 'aliens', name: 'Aliens', dark: true, radius: r(4, 3),
    palette: pal('#040A06', '#0A1510', '#0F1F17', '#DFFFE9', '#8FD4AA', '#39FF88', '#04140A', '#E6FF5C', '#FF4FB0', '#39FF88',
      { border: 'rgba(57,255,136,.24)' }),
    app: 'radial-gradient(700px 700px at 50% 120%, rgba(57,255,136,.16), transparent 60%), repeating-radial-gradient(circle at 50% 120%, rgba(57,255,136,.05) 0 1px, transparent 1px 40px), linear-gradient(180deg, #06140C 0%, #020503 100%)',
  },
  {
    id: 'bloody', name: 'Bloody Hell', dark: true, radius: r(6, 4),
    palette: pal('#0C0203', '#1A0506', '#26090A', '#FBE3E3', '#D9A0A0', '#C1121F', '#FFFFFF', '#F4A259', '#FF3B3B', '#7FB069'),
    app: 'radial-gradient(900px 500px at 50% -20%, rgba(193,18,31,.35), transparent 65%), linear-gradient(180deg, #2A0508 0%, #060101 100%)',
  },
  {
    id: 'channel', name: 'Channel Bag', dark: true, radius: r(4, 2),
    palette: pal('#0A0A0A', '#141414', '#1E1E1E', '#F5F1E8', '#BFB7A8', '#C9A96E', '#FFFFFF', '#C9A96E', '#E06666', '#8DC49A',
      { border: 'rgba(201,169,110,.30)' }),
    app: 'repeating-linear-gradient(45deg, rgba(255,255,255,.035) 0 1px, transparent 1px 26px), repeating-linear-gradient(-45deg, rgba(255,255,255,.035) 0 1px, transparent 1px 26px), linear-gradient(180deg, #1A1A1A 0%, #050505 100%)',
  },
  {
    id: 'lightblue', name: 'Light Blue', dark: false, radius: r(12, 8),
    palette: pal('#E8F3FD', '#FFFFFF', '#F1F8FE', '#0E2A47', '#3C5A7B', '#2479C7', '#FFFFFF', '#B86200', '#D0343F', '#1B8A5A'),
    app: glowBackground('rgba(120,190,255,.35)', '#D3E9FC', '#F4FAFF'),
  },
  {
    id: 'sunny', name: 'Sunny Day', dark: false, radius: r(16, 10),
    palette: pal('#FFF6D5', '#FFFFFF', '#FFF8E2', '#3A2A00', '#6B5417', '#F2A900', '#2A1E00', '#B35C00', '#D43D2A', '#2E8B3A'),
    app: 'radial-gradient(500px 500px at 92% -8%, rgba(255,214,0,.55), rgba(255,214,0,.12) 45%, transparent 70%), linear-gradient(180deg, #BFE6FF 0%, #FFF6D5 70%)',
  },
  {
    id: 'purplerain', name: 'Purple Rain', dark: true, radius: r(12, 7),
    palette: pal('#120820', '#1E1033', '#281643', '#F2E9FF', '#C2AAE2', '#A64DFF', '#FFFFFF', '#FFD36E', '#FF6B9A', '#6EE7B7'),
    app: 'repeating-linear-gradient(100deg, rgba(190,140,255,.06) 0 1px, transparent 1px 12px), radial-gradient(900px 500px at 50% -10%, rgba(166,77,255,.30), transparent 65%), linear-gradient(180deg, #2A1050 0%, #0B0514 100%)',
  },
  {
    id: 'rainforest', name: 'Rain Forest', dark: true, radius: r(14, 8),
    palette: pal('#06150D', '#0D2317', '#122E1F', '#E6F5E9', '#A0C9AA', '#2FBF71', '#FFFFFF', '#F2C14E', '#F06A5B', '#2FBF71'),
    app: 'radial-gradient(700px 400px at 15% -10%, rgba(180,255,140,.14), transparent 70%), radial-gradient(900px 600px at 100% 100%, rgba(20,90,50,.45), transparent 70%), linear-gradient(180deg, #0F3A22 0%, #030B06 100%)',
  },
  {
    id: '8bit', name: '8-Bit Game', dark: true, radius: r(0, 0),
    palette: pal('#1B1B3A', '#26264F', '#30305F', '#FFFFFF', '#CACAEA', '#3CBCFC', '#000000', '#F8D878', '#F83800', '#58D854',
      { border: '#FCFCFC' }),
    app: 'linear-gradient(180deg, #24245A 0%, #12122A 100%)',
    vars: { gap: '12px', 'row-h': '30px' },
  },
  {
    id: 'moon', name: 'Moon', dark: true, radius: r(14, 9),
    palette: pal('#05070F', 'rgba(13,16,28,.9)', '#171B2C', '#EEF0F8', '#AEB4CA', '#C9D3F2', '#0A0D18', '#F3D27A', '#FF7A7A', '#7DD9A8'),
    app: ['#141A33', '#0A0D1C', '#030408'],
  },
  {
    id: 'america', name: 'America', dark: true, radius: r(8, 5),
    palette: pal('#0A1430', 'rgba(14,26,58,.9)', '#17275A', '#F4F6FF', '#B6C0DE', '#D22F3C', '#FFFFFF', '#F2C14E', '#FF5A66', '#5BC489'),
    app: ['#1A2E6B', '#0E1C48', '#070E26'],
  },
  {
    id: 'pattaya', name: 'Pattaya Neons', dark: true, radius: r(12, 8),
    palette: pal('#0A0614', 'rgba(20,10,34,.9)', '#221238', '#FFEFFF', '#D6AEE2', '#FF2E9A', '#FFFFFF', '#FFE066', '#FF4D6D', '#2EF2C4'),
    app: ['#1A0A33', '#0D0620', '#05020A'],
  },
  {
    id: 'burgers', name: 'Burgers Tokyo', dark: true, radius: r(12, 8),
    palette: pal('#120907', 'rgba(30,16,12,.9)', '#2C1A14', '#FFF1E3', '#DBBAA2', '#FF8A1F', '#FFFFFF', '#FFD166', '#FF4B3E', '#7BD67B'),
    app: ['#2A1410', '#170B08', '#080403'],
  },
  {
    id: 'sushi', name: 'Sushi', dark: true, radius: r(10, 6),
    palette: pal('#120E0C', 'rgba(28,22,19,.9)', '#2A211C', '#F7EEE6', '#CDBBAB', '#F07A5A', '#FFFFFF', '#E8C66A', '#E2504A', '#9CCB6A'),
    app: ['#2A1F1A', '#15100D', '#070504'],
  },
  {
    id: 'amiga', name: 'Amiga Computer', dark: false, noDialogBg: true, radius: r(2, 1),
    palette: pal('#8E9BB0', 'rgba(206,206,206,.94)', '#BEBEBE', '#000000', '#2E2E2E', '#3D5FA0', '#FFFFFF', '#B35A00', '#B00000', '#1E7A1E',
      { border: 'rgba(0,0,0,.45)' }),
    app: ['#6F86B3', '#4B6496', '#2C3F6E'],
  },
  {
    id: 'msx', name: 'MSX Computer', dark: true, noDialogBg: true, radius: r(0, 0),
    palette: pal('#16145E', 'rgba(28,26,110,.92)', '#2A27A0', '#FFFFFF', '#CFCDFF', '#FFFF55', '#101040', '#FFFF55', '#FF6B6B', '#55FF55',
      { border: 'rgba(255,255,255,.35)' }),
    app: ['#2522A8', '#16145E', '#0A0930'],
  },
  {
    id: 'colecovision', name: 'Colecovision', dark: true, radius: r(4, 2),
    palette: pal('#0A0A0A', 'rgba(18,18,18,.9)', '#222222', '#F2F2F2', '#BBBBBB', '#FF8C1A', '#FFFFFF', '#FFD23F', '#FF4D4D', '#5CD65C'),
    app: ['#1C1C1C', '#0E0E0E', '#050505'],
  },
  {
    id: 'zx-spectrum', name: 'ZX Spectrum', dark: true, noDialogBg: true, radius: r(0, 0),
    palette: pal('#000000', 'rgba(10,10,10,.92)', '#1A1A1A', '#FFFFFF', '#D0D0D0', '#00D7D7', '#001A1A', '#FFFF00', '#FF3B3B', '#33E033',
      { border: 'rgba(0,215,215,.35)' }),
    app: ['#111111', '#070707', '#000000'],
  },
  {
    id: 'catlife', name: 'Cat Life', dark: false, radius: r(16, 10),
    palette: pal('#FFF1E2', 'rgba(255,250,243,.93)', '#FCEBD8', '#3D2414', '#70503A', '#C45F1A', '#FFFFFF', '#A86400', '#C0392B', '#4E8B3A'),
    app: ['#FFE3C4', '#FFD2A6', '#F7C08A'],
  },
  {
    id: 'doglife', name: 'Dog Life', dark: false, radius: r(16, 10),
    palette: pal('#EEF6E4', 'rgba(255,255,250,.93)', '#E8F1DC', '#263018', '#53603D', '#C0392B', '#FFFFFF', '#B07A00', '#B3261E', '#3E8E41'),
    app: ['#BFE3FF', '#E6F4D8', '#9CCB6A'],
  },
  {
    id: 'mario', name: 'Mario Bros', dark: false, radius: r(6, 4),
    palette: pal('#5C94FC', 'rgba(255,255,255,.94)', '#EEF3FF', '#1A1A1A', '#2A2A2A', '#D8201C', '#FFFFFF', '#C98A00', '#C41E1A', '#2E9D3A',
      { border: 'rgba(0,0,0,.35)' }),
    app: ['#5C94FC', '#7AA8FC', '#A4C4FF'],
  },
  {
    id: 'cs', name: 'Counter Strike', dark: true, radius: r(3, 2),
    palette: pal('#15180F', 'rgba(30,33,24,.9)', '#2A2E21', '#EDE8D8', '#B8B197', '#E0A030', '#FFFFFF', '#F0C050', '#E05040', '#8DC04A'),
    app: ['#4A4030', '#2A261C', '#0F100B'],
  },
  {
    id: 'chess', name: 'Chess', dark: true, radius: r(8, 5),
    palette: pal('#141210', 'rgba(28,25,22,.92)', '#2A2622', '#F3EDE2', '#C2B7A6', '#B58863', '#FFFFFF', '#E8C170', '#E06A5A', '#8FC18A'),
    app: ['#2A2420', '#15120F', '#080706'],
  },
  {
    id: 'win10', name: 'Windows 10', dark: false, noDialogBg: true, radius: r(0, 0),
    palette: pal('#E9EEF3', '#FFFFFF', '#F2F2F2', '#000000', '#505050', '#0078D7', '#FFFFFF', '#A86000', '#C42B1C', '#107C10',
      { border: '#D0D0D0' }),
    app: 'linear-gradient(160deg, #DCE8F5 0%, #F3F6FA 55%, #E2ECF7 100%)',
    vars: { 'font-ui': windowsUi },
  },
  {
    id: 'win11', name: 'Windows 11', dark: false, noDialogBg: true, radius: r(8, 4),
    palette: pal('#EEF2F8', '#FBFBFB', '#F5F5F5', '#1A1A1A', '#595959', '#005FB8', '#FFFFFF', '#9D5D00', '#C42B1C', '#0F7B0F',
      { border: 'rgba(0,0,0,.10)' }),
    app: 'radial-gradient(900px 600px at 70% 110%, rgba(0,120,255,.25), transparent 65%), radial-gradient(700px 500px at 40% 100%, rgba(120,180,255,.28), transparent 70%), linear-gradient(180deg, #F3F6FB 0%, #DCE7F7 100%)',
    vars: { 'font-ui': windowsUi },
  },
  {
    id: 'winvista', name: 'Windows Vista', dark: true, noDialogBg: true, radius: r(8, 4),
    palette: pal('#0A1B2B', 'rgba(16,38,58,.92)', '#163450', '#EEF6FF', '#ABC6DD', '#3FA9F5', '#FFFFFF', '#F6C64E', '#FF6B6B', '#6FD26F'),
    app: 'radial-gradient(900px 500px at 20% 110%, rgba(90,200,120,.22), transparent 65%), radial-gradient(1000px 600px at 80% -10%, rgba(63,169,245,.35), transparent 65%), linear-gradient(180deg, #12385C 0%, #04101C 100%)',
    vars: { 'font-ui': windowsUi },
  },
  {
    id: 'win7', name: 'Windows 7', dark: false, noDialogBg: true, radius: r(6, 3),
    palette: pal('#D8E6F3', '#FFFFFF', '#F1F6FB', '#0C1E33', '#3C536E', '#2A6FB8', '#FFFFFF', '#A8620A', '#C0392B', '#2D8A2D',
      { border: 'rgba(40,90,150,.25)' }),
    app: 'radial-gradient(800px 500px at 50% 40%, rgba(255,255,255,.55), transparent 70%), linear-gradient(180deg, #7FB5E8 0%, #CFE3F6 60%, #EAF2FA 100%)',
    vars: { 'font-ui': windowsUi },
  },
  {
    id: 'win95', name: 'Windows 95', dark: false, noPanelBg: true, noDialogBg: true, radius: r(0, 0),
    palette: pal('#C0C0C0', '#C0C0C0', '#FFFFFF', '#000000', '#404040', '#000080', '#FFFFFF', '#806000', '#AA0000', '#007700',
      { border: '#808080', soft: '#000080' }),
    app: 'linear-gradient(180deg, #008080 0%, #008080 100%)',
    vars: { 'font-ui': systemFontUi("'MS Sans Serif', Tahoma") },
  },
  ...macThemes(),
  ...ubuntuThemes(),
];

function mac(id: string, name: string, dark: boolean, accent: string, wallpaper: string, tint: string): ThemeSpec {
  const font = ['macos-sierra'].includes(id) || id.startsWith('osx-') ? classicMacUi : macUi;
  const palette = dark
    ? pal('#1E1E22', 'rgba(40,40,46,.92)', '#34343B', '#F5F5F7', '#B4B4BC', accent, '#FFFFFF', '#FFC95C', '#FF6961', '#5FD07A',
      { border: 'rgba(255,255,255,.10)' })
    : pal(tint, 'rgba(255,255,255,.92)', '#F2F2F5', '#1D1D1F', '#58585E', accent, '#FFFFFF', '#A85F00', '#D70015', '#1E8A3A',
      { border: 'rgba(0,0,0,.10)' });
  return { id, name, dark, palette, app: wallpaper, radius: r(12, 7), vars: { 'font-ui': font } };
}

function macThemes(): ThemeSpec[] {
  return [
    mac('macos-tahoe', 'macOS Tahoe', false, '#0066D6',
      'radial-gradient(900px 600px at 15% 110%, rgba(60,160,255,.35), transparent 65%), radial-gradient(800px 500px at 90% -10%, rgba(120,220,255,.35), transparent 65%), linear-gradient(180deg, #E4EEF8 0%, #F6F8FB 100%)', '#E9EEF5'),
    mac('macos-sequoia', 'macOS Sequoia', false, '#1F8A4C',
      'radial-gradient(900px 500px at 0% 100%, rgba(40,160,120,.30), transparent 65%), radial-gradient(800px 500px at 100% 0%, rgba(140,90,200,.22), transparent 65%), linear-gradient(180deg, #EAF3EF 0%, #F2EEF8 100%)', '#ECF2EF'),
    mac('macos-sonoma', 'macOS Sonoma', false, '#C2366E',
      'radial-gradient(1000px 400px at 30% 110%, rgba(120,180,90,.35), transparent 65%), radial-gradient(800px 400px at 80% -10%, rgba(255,180,140,.30), transparent 65%), linear-gradient(180deg, #F3EBE3 0%, #E5EEDC 100%)', '#F0EDE6'),
    mac('macos-ventura', 'macOS Ventura', false, '#D2520A',
      'radial-gradient(900px 600px at 80% 100%, rgba(255,120,30,.35), transparent 65%), radial-gradient(700px 500px at 10% 0%, rgba(255,190,80,.30), transparent 65%), linear-gradient(180deg, #FFF1E4 0%, #FBE7D6 100%)', '#FBEFE4'),
    mac('macos-monterey', 'macOS Monterey', false, '#8944AB',
      'radial-gradient(900px 500px at 0% 100%, rgba(90,80,220,.30), transparent 65%), radial-gradient(800px 500px at 100% 0%, rgba(220,90,160,.25), transparent 65%), linear-gradient(180deg, #EEE8F8 0%, #F6EEF4 100%)', '#EFEAF6'),
    mac('macos-big-sur', 'macOS Big Sur', false, '#0064D2',
      'radial-gradient(900px 500px at 100% 100%, rgba(255,110,130,.30), transparent 65%), radial-gradient(900px 500px at 0% 0%, rgba(80,140,255,.30), transparent 65%), linear-gradient(180deg, #E8EEFA 0%, #FBEDEE 100%)', '#ECEFF7'),
    mac('macos-catalina', 'macOS Catalina', true, '#3B8FF0',
      'radial-gradient(900px 500px at 70% 110%, rgba(40,120,200,.35), transparent 65%), linear-gradient(180deg, #20304A 0%, #0C121E 100%)', ''),
    mac('macos-mojave', 'macOS Mojave', true, '#D27A2C',
      'radial-gradient(1000px 500px at 30% 110%, rgba(200,120,60,.28), transparent 65%), linear-gradient(180deg, #1A2238 0%, #2E2430 60%, #15121A 100%)', ''),
    mac('macos-sierra', 'macOS Sierra', false, '#1769D0',
      'radial-gradient(1000px 500px at 50% 110%, rgba(120,130,160,.30), transparent 65%), linear-gradient(180deg, #DDE5F0 0%, #F1F2F5 100%)', '#ECEEF2'),
    mac('osx-el-capitan', 'OS X El Capitan', false, '#2467C4',
      'radial-gradient(1000px 500px at 50% 110%, rgba(160,110,140,.28), transparent 65%), linear-gradient(180deg, #E2E4F0 0%, #F3EFF2 100%)', '#EEEDF2'),
    mac('osx-yosemite', 'OS X Yosemite', false, '#1C6FD6',
      'radial-gradient(1000px 500px at 50% 110%, rgba(255,150,100,.25), transparent 65%), linear-gradient(180deg, #E6ECF5 0%, #F5F3F1 100%)', '#F0F0F2'),
    mac('osx-mavericks', 'OS X Mavericks', false, '#1F62C2',
      'radial-gradient(1200px 400px at 50% 120%, rgba(30,120,200,.35), transparent 65%), linear-gradient(180deg, #E3ECF6 0%, #F2F4F7 100%)', '#EDF1F5'),
    mac('osx-lion', 'Mac OS X Lion', false, '#2F67C2',
      'repeating-linear-gradient(45deg, rgba(0,0,0,.025) 0 1px, transparent 1px 3px), repeating-linear-gradient(-45deg, rgba(0,0,0,.02) 0 1px, transparent 1px 3px), linear-gradient(180deg, #DCDDE0 0%, #CFD0D4 100%)', '#DCDDE0'),
    mac('osx-leopard', 'Mac OS X Leopard', false, '#2D6BC6',
      'radial-gradient(1000px 500px at 50% 110%, rgba(140,60,200,.22), transparent 65%), linear-gradient(180deg, #D6D8DD 0%, #ECEDF0 100%)', '#E4E5E9'),
    mac('osx-tiger', 'Mac OS X Tiger', false, '#2A65C0',
      'repeating-linear-gradient(0deg, rgba(0,0,0,.035) 0 1px, transparent 1px 4px), linear-gradient(180deg, #EDEDED 0%, #E2E2E2 100%)', '#E8E8E8'),
  ];
}

function ubuntu(id: string, name: string, dark: boolean, colours: [string, string, string, string, string], accent: string, wallpaper: string): ThemeSpec {
  const [bg, panel, alt, fg, dim] = colours;
  const palette = dark
    ? pal(bg, panel, alt, fg, dim, accent, '#FFFFFF', '#F4C542', '#FF6B6B', '#7BC47F')
    : pal(bg, panel, alt, fg, dim, accent, '#FFFFFF', '#A65E00', '#C7162B', '#0E8420');
  return { id, name, dark, palette, app: wallpaper, radius: r(8, 5), vars: { 'font-ui': ubuntuUi } };
}


function ubuntuThemes(): ThemeSpec[] {
  const yaruLight: [string, string, string, string, string] = ['#F6F4F2', '#FFFFFF', '#F2F1F0', '#2D2D2D', '#5E5E5E'];
  const ambiance: [string, string, string, string, string] = ['#EDECEB', '#FFFFFF', '#F2F1F0', '#3C3C3C', '#5F5F5F'];
  return [
    ubuntu('ubuntu-resolute', 'Ubuntu Resolute Raccoon', false, yaruLight, '#C7421A',
      'radial-gradient(900px 500px at 90% 110%, rgba(233,84,32,.28), transparent 65%), radial-gradient(700px 400px at 0% 0%, rgba(119,41,83,.16), transparent 65%), linear-gradient(180deg, #F8F1EE 0%, #F4F2F6 100%)'),
    ubuntu('ubuntu-noble', 'Ubuntu Noble Numbat', true, ['#1B1B1B', '#262626', '#323232', '#F7F7F7', '#BEBEBE'], '#E95420',
      'radial-gradient(900px 600px at 80% 110%, rgba(233,84,32,.30), transparent 65%), radial-gradient(900px 500px at 10% -10%, rgba(119,41,83,.45), transparent 65%), linear-gradient(180deg, #2C1A2A 0%, #121012 100%)'),
    ubuntu('ubuntu-jammy', 'Ubuntu Jammy Jellyfish', false, yaruLight, '#C7421A',
      'radial-gradient(900px 500px at 70% 110%, rgba(150,60,170,.28), transparent 65%), radial-gradient(700px 400px at 10% 0%, rgba(233,84,32,.16), transparent 65%), linear-gradient(180deg, #F4EEF6 0%, #F7F3F1 100%)'),
    ubuntu('ubuntu-focal', 'Ubuntu Focal Fossa', false, yaruLight, '#C7421A',
      'radial-gradient(1000px 500px at 50% 110%, rgba(180,40,80,.22), transparent 65%), linear-gradient(180deg, #F5EFF1 0%, #F6F4F2 100%)'),
    ubuntu('ubuntu-bionic', 'Ubuntu Bionic Beaver', false, ambiance, '#C34113',
      'radial-gradient(1000px 500px at 50% 110%, rgba(119,41,83,.25), transparent 65%), linear-gradient(180deg, #F2EEEF 0%, #EDECEB 100%)'),
    ubuntu('ubuntu-xenial', 'Ubuntu Xenial Xerus', false, ambiance, '#C34113',
      'radial-gradient(1000px 500px at 20% 110%, rgba(221,72,20,.20), transparent 65%), linear-gradient(180deg, #F3EEEC 0%, #EDECEB 100%)'),
    ubuntu('ubuntu-trusty', 'Ubuntu Trusty Tahr', true, ['#2C001E', '#3B0F2E', '#4A1B3B', '#F5EEF2', '#D2B8C9'], '#DD4814',
      glowBackground('rgba(221,72,20,.22)', '#5E2750', '#2C001E')),
    ubuntu('ubuntu-precise', 'Ubuntu Precise Pangolin', false, ambiance, '#C34113',
      'radial-gradient(1000px 500px at 50% 110%, rgba(94,39,80,.28), transparent 65%), linear-gradient(180deg, #F1ECEF 0%, #EDECEB 100%)'),
    ubuntu('ubuntu-natty', 'Ubuntu Natty Narwhal', false, ['#EFEEEC', '#FFFFFF', '#F4F3F1', '#333333', '#5C5C5C'], '#C2461C',
      'radial-gradient(1000px 500px at 50% 110%, rgba(233,84,32,.22), transparent 65%), linear-gradient(180deg, #F3EDEA 0%, #EFEEEC 100%)'),
    ubuntu('ubuntu-lucid', 'Ubuntu Lucid Lynx', true, ['#2A0F22', '#38162E', '#47213B', '#F6ECF1', '#D3B7C8'], '#E0622C',
      glowBackground('rgba(240,119,70,.22)', '#4E1D40', '#1C0816')),
    ubuntu('ubuntu-karmic', 'Ubuntu Karmic Koala', true, ['#1C1713', '#2A231D', '#352C25', '#F2E8DC', '#C6B5A1'], '#D97A2B',
      glowBackground('rgba(217,122,43,.16)', '#3A2C20', '#120E0B')),
    ubuntu('ubuntu-hardy', 'Ubuntu Hardy Heron', true, ['#26190F', '#3A2819', '#473221', '#F6E9D8', '#CFB596'], '#D0701C',
      glowBackground('rgba(224,122,31,.20)', '#4A3220', '#1A110A')),
    ubuntu('ubuntu-gutsy', 'Ubuntu Gutsy Gibbon', false, ['#EDE3D3', '#FBF6EE', '#F2E9DB', '#3A2A18', '#66502F'], '#B05A14',
      glowBackground('rgba(200,140,70,.25)', '#E3D2B8', '#F5EEE3')),
    ubuntu('ubuntu-dapper', 'Ubuntu Dapper Drake', false, ['#E6D9C3', '#F7F0E4', '#EDE3D2', '#3B2A16', '#665032'], '#A5561A',
      glowBackground('rgba(190,120,50,.25)', '#D9C3A0', '#F1E8DA')),
  ];
}

// A picture theme's page background is its picture over the gradient, read (and drawn) on first use.
function setPageBackground(vars: Record<string, string>, spec: ThemeSpec): void {
  if (!Array.isArray(spec.app)) {
    if (spec.app) vars['app-bg'] = spec.app;
    return;
  }
  const stops = spec.app.map((c, i) => `${c} ${Math.round((i / (spec.app!.length - 1)) * 100)}%`).join(', ');
  const gradient = `linear-gradient(180deg, ${stops})`;
  if (!pictureThemes.includes(spec.id)) {
    vars['app-bg'] = gradient;
    return;
  }
  let value: string | undefined;
  Object.defineProperty(vars, 'app-bg', {
    enumerable: true,
    get: () => (value ??= `${themePicture(spec.id)} center / cover no-repeat, ${gradient}`),
  });
}

// Over a picture the status line sits on a plate of the section colour, so it stays readable.
const pictureFooter = '.footer { background: var(--panel); border-radius: var(--radius-sm); padding: 6px 8px; }';

function record(spec: ThemeSpec): ThemeRecord {
  const font = themeFonts[spec.id];
  const fonts = font ? fontVars(font) : { vars: {}, css: '' };
  const vars: Record<string, string> = { ...baseThemeVars, ...paletteVars(spec.palette, spec.dark, spec.plain) };
  setPageBackground(vars, spec);
  if (!spec.noPanelBg) vars['panel-bg'] = spec.palette.panel;
  if (!spec.noDialogBg) vars['dialog-bg'] = spec.palette.alt;
  if (spec.radius) [vars.radius, vars['radius-sm']] = spec.radius;
  Object.assign(vars, spec.vars, fonts.vars);
  const css = [themeCss[spec.id], pictureThemes.includes(spec.id) ? pictureFooter : '', fonts.css].filter(Boolean).join('\n');
  return { id: spec.id, name: spec.name, dark: spec.dark, vars, ...(css ? { css } : {}) };
}

export const builtinThemes: readonly ThemeRecord[] = specs.map(record);
