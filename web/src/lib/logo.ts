// Logo preparation for the branding editor: any image file becomes a PNG
// data URL on a transparent 256 × 256 square, proportions kept, centred.
import { t } from '../i18n';

const SIDE = 256;

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.onerror = () => reject(new Error(t('تعذر قراءة الصورة')));
    r.readAsDataURL(file);
  });
}

function decode(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(t('صيغة الصورة غير مدعومة')));
    img.src = src;
  });
}

/** Where an image of w × h sits on the square: scaled to fit, centred. */
export function fitRect(w: number, h: number, side = SIDE): { x: number; y: number; w: number; h: number } {
  const k = side / Math.max(w, h, 1);
  const dw = w * k;
  const dh = h * k;
  return { x: (side - dw) / 2, y: (side - dh) / 2, w: dw, h: dh };
}

export async function prepareLogo(file: File): Promise<string> {
  if (!file.type.startsWith('image/')) throw new Error(t('اختار صورة (PNG أو JPG أو SVG)'));
  const img = await decode(await readAsDataUrl(file));
  const canvas = document.createElement('canvas');
  canvas.width = SIDE;
  canvas.height = SIDE;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error(t('صيغة الصورة غير مدعومة'));
  const r = fitRect(img.naturalWidth || img.width, img.naturalHeight || img.height);
  ctx.drawImage(img, r.x, r.y, r.w, r.h);
  return canvas.toDataURL('image/png');
}
