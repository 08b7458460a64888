// A code drawn as a QR image or a Code 128 barcode, for the list and the preview.
import JsBarcode from 'jsbarcode';
import QRCodeLib from 'qrcode';
import { useEffect, useRef, useState } from 'react';

export function QrThumb({ code, size }: { code: string; size: number }) {
  const [src, setSrc] = useState('');
  useEffect(() => {
    let on = true;
    QRCodeLib.toDataURL(code, { width: size * 2, margin: 1, errorCorrectionLevel: size > 100 ? 'H' : 'M' })
      .then((u) => on && setSrc(u))
      .catch(() => undefined);
    return () => {
      on = false;
    };
  }, [code, size]);
  return src ? <img src={src} alt="" width={size} height={size} /> : <span style={{ width: size, height: size }} className="inline-block" />;
}

export function BarcodeThumb({ code, width, height, text }: { code: string; width: number; height: number; text?: boolean }) {
  const ref = useRef<SVGSVGElement>(null);
  useEffect(() => {
    if (!ref.current) return;
    try {
      JsBarcode(ref.current, code, { format: 'CODE128', width, height, margin: text ? 10 : 0, displayValue: !!text, background: '#ffffff' });
    } catch {
      /* a code Code 128 cannot carry shows nothing */
    }
  }, [code, width, height, text]);
  return <svg ref={ref} className="max-w-full" />;
}
