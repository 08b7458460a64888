// The member's card as an image (with the card code as a QR) that staff copy
// or save and send, and the member's month as an A4 printout.
import { useEffect, useState } from 'react';
import QRCode from 'qrcode';
import { Copy, Download, Loader2, MessageCircle } from 'lucide-react';
import { t, textDir } from '../i18n';
import { call } from '../lib/command';
import { fmtDate, monthName, startOfMonth, tzOffset } from '../lib/format';
import { escapeHtml, absoluteImageUrl, printDocument } from '../lib/print';
import type { Achievements, Member, ProgressRow } from '../lib/contract';
import { useBranding, displayedAppName, logoSrc } from '../frame/branding';
import { useData } from '../frame/data';
import { openChat } from '../messaging/whatsapp';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';

const loadImage = (src: string) =>
  new Promise<HTMLImageElement | null>((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = src;
  });

function roundRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number) {
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, r);
}

const initialsOf = (name: string) =>
  name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((w) => w[0] ?? '')
    .join('');

export async function drawCard(member: Member, gym: string, logo: string, primary: string, packageName: string | null): Promise<HTMLCanvasElement> {
  const font = getComputedStyle(document.documentElement).getPropertyValue('--app-font').trim() || 'sans-serif';
  const c = document.createElement('canvas');
  c.width = 1012;
  c.height = 638;
  const ctx = c.getContext('2d')!;
  const f = (w: string, px: number) => `${w} ${px}px ${font}`;
  const g = ctx.createLinearGradient(0, 0, 1012, 638);
  g.addColorStop(0, '#0b0f17');
  g.addColorStop(1, '#1a2130');
  roundRect(ctx, 0, 0, 1012, 638, 40);
  ctx.fillStyle = g;
  ctx.fill();
  ctx.save();
  ctx.clip();
  ctx.fillStyle = primary;
  ctx.globalAlpha = 0.18;
  ctx.beginPath();
  ctx.arc(932, 60, 300, 0, Math.PI * 2);
  ctx.fill();
  ctx.globalAlpha = 0.08;
  ctx.beginPath();
  ctx.arc(80, 638, 260, 0, Math.PI * 2);
  ctx.fill();
  ctx.globalAlpha = 1;
  ctx.fillRect(0, 624, 1012, 14);
  ctx.direction = textDir();
  const logoImg = await loadImage(logo);
  if (logoImg) ctx.drawImage(logoImg, 862, 40, 100, 100);
  ctx.textAlign = 'right';
  ctx.fillStyle = '#fff';
  ctx.font = f('bold', 40);
  ctx.fillText(gym, 842, 92);
  ctx.globalAlpha = 0.6;
  ctx.font = f('normal', 24);
  ctx.fillText(t('كارت عضوية'), 842, 128);
  ctx.globalAlpha = 1;
  ctx.save();
  roundRect(ctx, 782, 200, 180, 180, 28);
  ctx.clip();
  const photo = member.photo ? await loadImage(member.photo) : null;
  if (photo) ctx.drawImage(photo, 782, 200, 180, 180);
  else {
    ctx.globalAlpha = 0.25;
    ctx.fillStyle = primary;
    ctx.fillRect(782, 200, 180, 180);
    ctx.globalAlpha = 1;
    ctx.font = f('bold', 72);
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(initialsOf(member.fullName), 872, 316);
    ctx.textBaseline = 'alphabetic';
  }
  ctx.restore();
  ctx.textAlign = 'right';
  ctx.fillStyle = '#fff';
  ctx.font = f('bold', 46);
  ctx.fillText(member.fullName, 752, 260);
  ctx.globalAlpha = 0.7;
  ctx.font = f('normal', 26);
  if (packageName) ctx.fillText(packageName, 752, 305);
  ctx.fillText(t('ساري حتى {subscriptionEndDate}', { subscriptionEndDate: member.subscriptionEndDate }), 752, 345);
  ctx.globalAlpha = 1;
  if (member.qrCode) {
    ctx.direction = 'ltr';
    ctx.fillStyle = primary;
    ctx.font = f('600', 34);
    ctx.fillText(member.qrCode, 752, 400);
    ctx.fillStyle = '#fff';
    roundRect(ctx, 50, 308, 270, 270, 24);
    ctx.fill();
    const qr = await loadImage(await QRCode.toDataURL(member.qrCode, { margin: 1, width: 250, errorCorrectionLevel: 'M' }));
    if (qr) ctx.drawImage(qr, 60, 318, 250, 250);
  }
  ctx.restore();
  return c;
}

export function MemberCardDialog({ member, onOpenChange }: { member: Member; onOpenChange: (o: boolean) => void }) {
  const { shown } = useBranding();
  const { settings, packagesById, wa } = useData();
  const [png, setPng] = useState<Blob | null>(null);
  const [url, setUrl] = useState('');
  const gym = displayedAppName(shown, settings.gym_name);
  const pkgName = member.packageId ? packagesById.get(member.packageId)?.name ?? null : null;

  useEffect(() => {
    let live = true;
    let made = '';
    void drawCard(member, gym, logoSrc(shown), shown.primary || '#f5b82e', pkgName).then((c) =>
      c.toBlob((b) => {
        if (!live || !b) return;
        made = URL.createObjectURL(b);
        setPng(b);
        setUrl(made);
      }, 'image/png'),
    );
    return () => {
      live = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [member, gym, shown, pkgName]);

  const copy = async () => {
    if (!png) return;
    try {
      await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
      toast({ title: t('الكارت اتنسخ ✅'), description: t('افتح شات العضو على واتساب واعمل لصق (Ctrl+V)') });
    } catch {
      toast({ title: t('النسخ مش مدعوم هنا — حمّل الصورة وابعتها'), variant: 'destructive' });
    }
  };
  // The image goes to the clipboard first, so staff only paste it into the chat.
  const openMemberChat = async () => {
    await copy();
    const first = member.fullName.split(' ')[0];
    await openChat(member.phoneNumber, t('أهلاً يا {v0} 👋\nده كارت عضويتك في *{gym}* — احفظه على موبايلك وادخل بيه من الكشك 📲', { v0: first, gym }), wa);
  };
  const download = () => {
    const a = document.createElement('a');
    a.href = url;
    a.download = `card-${member.qrCode || member.id}.png`;
    a.click();
  };

  return (
    <Dialog open onOpenChange={onOpenChange}>
      <DialogContent className="max-w-2xl" data-testid="member-card">
        <DialogHeader>
          <DialogTitle>{t('الكارت الرقمي — {fullName}', { fullName: member.fullName })}</DialogTitle>
          <DialogDescription>{t('العضو يقدر يدخل بالـ QR اللي على موبايله من غير كارت بلاستيك')}</DialogDescription>
        </DialogHeader>
        <div className="flex aspect-[1012/638] items-center justify-center overflow-hidden rounded-2xl bg-muted">
          {url ? <img src={url} alt={member.fullName} className="size-full" /> : <Loader2 className="size-6 animate-spin" aria-hidden />}
        </div>
        {!member.qrCode && (
          <p className="rounded-xl bg-warning/10 p-3 text-sm text-warning">{t('العضو ده مالوش كود — اربطه بكود من تعديل البيانات عشان الكارت يشتغل في الدخول')}</p>
        )}
        <div className="flex flex-wrap gap-2">
          <Button variant="outline" disabled={!png} onClick={() => void copy()}>
            <Copy className="size-4" aria-hidden />
            {t('نسخ الصورة')}
          </Button>
          <Button variant="outline" disabled={!url} onClick={download}>
            <Download className="size-4" aria-hidden />
            {t('تحميل')}
          </Button>
          <Button variant="outline" onClick={() => void openMemberChat()}>
            <MessageCircle className="size-4" aria-hidden />
            {t('افتح الشات')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

const MEASURES: ReadonlyArray<readonly [keyof ProgressRow, string, string]> = [
  ['weightKg', 'الوزن', 'كجم'],
  ['bodyFatPct', 'نسبة الدهون', '%'],
  ['muscleKg', 'العضل', 'كجم'],
  ['waistCm', 'الوسط', 'سم'],
  ['chestCm', 'الصدر', 'سم'],
  ['armsCm', 'الدراع', 'سم'],
];

/** The member's month, printed on A4: visit days, streaks, measurements, badges. */
export async function printMonthlyReport(member: Member, gym: string, packageName: string | null, logo: string, primary: string): Promise<void> {
  const monthStart = startOfMonth(new Date());
  const [tl, ach, prog] = await Promise.allSettled([
    call('get_member_timeline', { memberId: member.id }),
    call('get_member_achievements', { memberId: member.id, tzOffset: tzOffset() }),
    call('get_progress', { memberId: member.id }),
  ]);
  const visits = tl.status === 'fulfilled' ? tl.value.visits : [];
  const a: Achievements | null = ach.status === 'fulfilled' ? ach.value : null;
  const rows = prog.status === 'fulfilled' ? [...prog.value].sort((x, y) => (x.recordedAt ?? 0) - (y.recordedAt ?? 0)) : [];
  const attended = new Set(visits.filter((v) => v >= monthStart.getTime()).map((v) => new Date(v).getDate()));
  const lastDay = new Date(monthStart.getFullYear(), monthStart.getMonth() + 1, 0).getDate();
  const e = escapeHtml;
  const box = (label: string, value: number) => `<div class="stat"><b>${value}</b><span>${e(t(label))}</span></div>`;
  const days = Array.from({ length: lastDay }, (_, i) => `<span class="d${attended.has(i + 1) ? ' on' : ''}">${i + 1}</span>`).join('');
  const first = rows[0];
  const last = rows[rows.length - 1];
  let measures = '';
  if (last) {
    const lines = MEASURES.filter(([k]) => typeof last[k] === 'number')
      .map(([k, label, unit]) => {
        const to = last[k] as number;
        const from = rows.length >= 2 ? first[k] : null;
        const change = typeof from === 'number' ? Math.round((to - from) * 10) / 10 : null;
        const shownChange = change === null ? '—' : `${change > 0 ? '+' : ''}${change} ${e(t(unit))}`;
        return `<tr><td>${e(t(label))}</td><td>${to} ${e(t(unit))}</td><td>${shownChange}</td></tr>`;
      })
      .join('');
    measures = `<h2>${e(t('القياسات'))}</h2><table><tr><th>${e(t('القياس'))}</th><th>${e(t('آخر قراءة'))} (${e(fmtDate(last.recordedAt ?? 0))})</th><th>${e(t('التغير من البداية'))}</th></tr>${lines}</table>`;
  }
  const badges = (a?.badges ?? []).filter((b) => b.earned);
  const n = attended.size;
  const note = n >= 12 ? 'شهر عظيم! التزامك واضح — كمّل على نفس الحماس 💪' : n >= 6 ? 'بداية كويسة — حاول تزوّد يوم في الأسبوع الشهر الجاي وهتفرق معاك جدًا.' : 'وحشتنا الشهر ده — احنا مستنيينك، وكلّم المدرب لو محتاج تعديل في برنامجك.';
  const body =
    `<div class="head"><img src="${e(absoluteImageUrl(logo))}" alt=""><div><h1>${e(t('تقرير شهر'))} ${e(monthName(monthStart.getMonth()))} — ${e(member.fullName)}</h1>` +
    `<p class="muted">${e(gym)} • ${e(packageName ?? '')} • ${e(t('الاشتراك ساري حتى'))} ${e(fmtDate(member.subscriptionEndDate))}</p></div></div>` +
    `<h2>${e(t('الحضور'))}</h2><div class="stats">${box('أيام حضور الشهر ده', n)}${box('إجمالي زياراتك', a?.totalVisits ?? member.totalVisits ?? 0)}${box('سلسلة الأسابيع', a?.streakWeeks ?? 0)}${box('أطول سلسلة', a?.bestStreak ?? 0)}</div>` +
    `<div class="cal">${days}</div>${measures}` +
    (badges.length ? `<h2>${e(t('إنجازاتك'))}</h2><div>${badges.map((b) => `<span class="pill">${e(b.title)}</span>`).join('')}</div>` : '') +
    `<h2>${e(t('رسالة من الجيم'))}</h2><p>${e(t(note))}</p><p class="muted foot">${e(t('اتعمل'))} ${e(fmtDate(new Date()))}</p>`;
  const css =
    `:root{--brand:${primary}}.head{display:flex;gap:16px;align-items:center}.head img{width:64px;height:64px;object-fit:contain}` +
    `.muted{color:#64748b}.stats{display:flex;gap:10px}.stat{flex:1;border:1px solid #e2e8f0;border-radius:10px;padding:10px;text-align:center}` +
    `.stat b{display:block;font-size:22px}.stat span{font-size:12px;color:#64748b}.cal{margin-top:12px}` +
    `.d{display:inline-flex;width:26px;height:26px;margin:2px;border-radius:6px;align-items:center;justify-content:center;font-size:11px;background:#f1f5f9;color:#94a3b8}` +
    `.d.on{background:var(--brand);color:#111;font-weight:bold}table{width:100%;border-collapse:collapse}td,th{border-bottom:1px solid #e2e8f0;padding:6px;text-align:start}` +
    `.pill{display:inline-block;background:#fef3c7;border-radius:999px;padding:4px 10px;margin:3px}.foot{margin-top:30px}`;
  printDocument(t('تقرير {fullName}', { fullName: member.fullName }), body, css);
}
