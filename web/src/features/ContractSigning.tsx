// The member's subscription contract: terms from the settings, a signature pad,
// the stored signature, and the printed contract.
import { useEffect, useRef, useState, type PointerEvent } from 'react';
import { Eraser, Loader2, PenLine, Printer } from 'lucide-react';
import { t } from '../i18n';
import { call } from '../lib/command';
import { fmtDate, fmtDateTime, fmtMoney } from '../lib/format';
import { absoluteImageUrl, escapeHtml, printDocument } from '../lib/print';
import { useData } from '../frame/data';
import { logoSrc, useAppName, useBranding } from '../frame/branding';
import type { OpenProps } from '../frame/mounts';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import type { Member } from '../lib/types';
import type { ReplyOf } from '../lib/contract';
import { fillTerms } from './logic';
import { fail } from './shared';

type Contract = NonNullable<ReplyOf<'get_member_contract'>>;

const nl2br = (s: string) => escapeHtml(s).replace(/\n/g, '<br>');

/** The printed contract's body; every text is escaped, the signature as an attribute value. */
export function contractHtml(m: Member, packageName: string | null, gymName: string, logo: string, terms: string, signature: string, signedAt: number): string {
  const e = escapeHtml;
  const cell = (k: string, v: string) => `<th>${e(t(k))}</th><td>${v}</td>`;
  return `<div style="display:flex;align-items:center;gap:12px;border-bottom:2px solid var(--brand);padding-bottom:10px">
${logo ? `<img src="${e(absoluteImageUrl(logo))}" width="56" height="56" alt="" style="object-fit:contain">` : ''}
<div><h1 style="margin:0">${e(t('عقد اشتراك'))} — ${e(gymName)}</h1><div style="color:#777">${e(fmtDateTime(signedAt))}</div></div></div>
<h2>${e(t('بيانات العضو'))}</h2>
<table><tr>${cell('الاسم', e(m.fullName))}${cell('الموبايل', e(m.phoneNumber))}</tr>
<tr>${cell('الباقة', e(packageName || t('اشتراك مخصص')))}${cell('السعر', e(fmtMoney(m.subscriptionPrice)))}</tr>
<tr>${cell('من', e(fmtDate(m.subscriptionStartDate)))}${cell('إلى', e(fmtDate(m.subscriptionEndDate)))}</tr>
<tr>${cell('كود العضوية', e(m.qrCode || '—'))}<td colspan="2"></td></tr></table>
<h2>${e(t('الشروط والأحكام'))}</h2><div style="line-height:1.8">${nl2br(terms)}</div>
<h2>${e(t('التوقيع'))}</h2><p>${e(t('أقر أنا الموقع أدناه بأنني قرأت الشروط ووافقت عليها.'))}</p>
<img src="${e(signature)}" alt="" style="height:110px;display:block;border-bottom:1px solid #bbb">
<div style="color:#777;margin-top:4px">${e(m.fullName)}</div>`;
}

const CONTRACT_CSS = 'table{width:100%;border-collapse:collapse}th,td{border:1px solid #ddd;padding:6px;text-align:start;font-size:12px}th{background:#f6f6f6;width:18%}';

function SignaturePad({ onSigned, padRef }: { onSigned: (signed: boolean) => void; padRef: React.RefObject<HTMLCanvasElement | null> }) {
  const drawing = useRef(false);
  const [signed, setSigned] = useState(false);
  useEffect(() => {
    const c = padRef.current;
    if (!c) return;
    const r = c.getBoundingClientRect();
    c.width = Math.max(1, r.width * 2);
    c.height = 320;
    const g = c.getContext('2d');
    if (!g) return;
    g.scale(2, 2);
    g.lineWidth = 2.4;
    g.lineCap = 'round';
    g.lineJoin = 'round';
    g.strokeStyle = '#0f172a';
  }, [padRef]);
  const at = (e: PointerEvent<HTMLCanvasElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top] as const;
  };
  const down = (e: PointerEvent<HTMLCanvasElement>) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drawing.current = true;
    const g = e.currentTarget.getContext('2d');
    const [x, y] = at(e);
    g?.beginPath();
    g?.moveTo(x, y);
  };
  const move = (e: PointerEvent<HTMLCanvasElement>) => {
    if (!drawing.current) return;
    const g = e.currentTarget.getContext('2d');
    const [x, y] = at(e);
    g?.lineTo(x, y);
    g?.stroke();
    if (!signed) {
      setSigned(true);
      onSigned(true);
    }
  };
  const up = () => {
    drawing.current = false;
  };
  return (
    <div className="relative h-40 overflow-hidden rounded-xl border-2 border-dashed border-slate-400 bg-white">
      <canvas
        ref={padRef}
        data-testid="signature-pad"
        className="size-full touch-none"
        onPointerDown={down}
        onPointerMove={move}
        onPointerUp={up}
        onPointerLeave={up}
      />
      {!signed && <span className="pointer-events-none absolute inset-0 flex items-center justify-center text-sm text-slate-400">{t('وقّع هنا')}</span>}
    </div>
  );
}

export function ContractSigningDialog({ open, onOpenChange, member }: OpenProps & { member: Member }) {
  const { settings, packagesById, wa } = useData();
  const { shown } = useBranding();
  const gymName = useAppName(wa.gymName);
  const [loading, setLoading] = useState(true);
  const [stored, setStored] = useState<Contract | null>(null);
  const [signing, setSigning] = useState(false);
  const [signed, setSigned] = useState(false);
  const [saving, setSaving] = useState(false);
  const [padKey, setPadKey] = useState(0);
  const pad = useRef<HTMLCanvasElement | null>(null);
  const packageName = member.packageId ? packagesById.get(member.packageId)?.name ?? null : null;
  const terms = fillTerms(settings.contract_terms ?? '', { name: member.fullName, gymName, packageName: packageName ?? '', endDate: member.subscriptionEndDate });

  useEffect(() => {
    if (!open) return;
    let live = true;
    setLoading(true);
    call('get_member_contract', { memberId: member.id })
      .then((c) => live && setStored(c), () => live && setStored(null))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [open, member.id]);

  const print = (termsText: string, signature: string, at: number) =>
    printDocument(t('عقد {fullName}', { fullName: member.fullName }), contractHtml(member, packageName, gymName, logoSrc(shown), termsText, signature, at), `:root{--brand:${shown.primary}}${CONTRACT_CSS}`);

  const clear = () => {
    setPadKey((k) => k + 1);
    setSigned(false);
  };
  const save = async () => {
    const c = pad.current;
    if (!c) return;
    setSaving(true);
    const signature = c.toDataURL('image/png');
    try {
      await call('sign_contract', { memberId: member.id, signature, terms });
      toast({ title: t('اتحفظ العقد الموقّع ✅') });
      print(terms, signature, Date.now());
      onOpenChange(false);
    } catch (e) {
      fail(e);
    } finally {
      setSaving(false);
    }
  };

  const showStored = stored && !signing;
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-2xl">
        <DialogHeader>
          <DialogTitle>
            {t('عقد الاشتراك —')} {member.fullName}
          </DialogTitle>
          <DialogDescription>
            {loading ? '' : showStored ? t('اتوقّع يوم {signedAt}', { signedAt: fmtDateTime(stored.signedAt) }) : t('خلّي العضو يقرا الشروط ويوقّع بالماوس أو بصباعه على الشاشة')}
          </DialogDescription>
        </DialogHeader>
        {loading ? (
          <div className="flex justify-center py-10">
            <Loader2 className="size-6 animate-spin text-muted-foreground" />
          </div>
        ) : showStored ? (
          <div className="space-y-3">
            <div dir="auto" className="max-h-64 overflow-y-auto whitespace-pre-line rounded-xl bg-muted/40 p-3 text-sm leading-7" data-testid="contract-terms">
              {stored.terms}
            </div>
            <img src={stored.signature} alt={t('التوقيع')} className="h-28 rounded-xl bg-white p-2" data-testid="stored-signature" />
            <div className="flex justify-end gap-2">
              <Button variant="outline" onClick={() => print(stored.terms, stored.signature, stored.signedAt)}>
                <Printer className="size-4" /> {t('طباعة / PDF')}
              </Button>
              <Button onClick={() => setSigning(true)}>
                <PenLine className="size-4" /> {t('توقيع جديد')}
              </Button>
            </div>
          </div>
        ) : (
          <div className="space-y-3">
            <div dir="auto" className="max-h-56 overflow-y-auto whitespace-pre-line rounded-xl bg-muted/40 p-3 text-sm leading-7" data-testid="contract-terms">
              {terms || <span className="text-muted-foreground">{t('اكتب الشروط من الإعدادات ← عقد الاشتراك')}</span>}
            </div>
            <SignaturePad key={padKey} padRef={pad} onSigned={setSigned} />
            <div className="flex justify-end gap-2">
              <Button variant="outline" onClick={clear}>
                <Eraser className="size-4" /> {t('امسح')}
              </Button>
              <Button onClick={() => void save()} disabled={!signed || saving}>
                {saving && <Loader2 className="size-4 animate-spin" />} {t('حفظ العقد')}
              </Button>
            </div>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}

export default ContractSigningDialog;
