// The composer's preview: the text as one member will get it, stepping through
// the members of a bulk send, with the count of usable numbers and a copy button.
import { ChevronLeft, ChevronRight, Copy } from 'lucide-react';
import { Button } from '../components/ui/button';
import { MemberAvatar } from '../components/MemberAvatar';
import { toast } from '../components/toast';
import { t } from '../i18n';
import type { Member } from '../lib/types';

export function MessagePreview({
  previewMember,
  previewIdx,
  count,
  many,
  onPreview,
  previewText,
  validCount,
  invalidCount,
}: {
  previewMember: Member | undefined;
  previewIdx: number;
  /** How many members the message goes to. */
  count: number;
  many: boolean;
  onPreview: (i: number) => void;
  previewText: string;
  validCount: number;
  invalidCount: number;
}) {
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(previewText);
    } catch {
      /* the notice still shows the intent; nothing else to do without a clipboard */
    }
    toast({ title: t('تم نسخ الرسالة') });
  };

  return (
    <div className="rounded-xl border bg-card/60 p-3">
      {previewMember && (
        <div className="mb-3 flex items-center gap-2.5">
          <MemberAvatar name={previewMember.fullName} photo={previewMember.photo} size={38} />
          <div className="min-w-0 flex-1">
            <div className="truncate text-sm font-semibold" data-testid="preview-name">
              {previewMember.fullName}
            </div>
            <div dir="ltr" className="num truncate text-start text-xs text-muted-foreground">
              {previewMember.phoneNumber}
            </div>
          </div>
          {many && (
            <div className="flex items-center gap-1">
              <Button variant="ghost" size="icon-sm" aria-label={t('السابق')} disabled={previewIdx <= 0} onClick={() => onPreview(Math.max(0, previewIdx - 1))}>
                <ChevronRight className="size-4 rtl:rotate-0 ltr:rotate-180" />
              </Button>
              <span className="num text-xs" data-testid="preview-pos">
                {previewIdx + 1}/{count}
              </span>
              <Button
                variant="ghost"
                size="icon-sm"
                aria-label={t('التالي')}
                disabled={previewIdx >= count - 1}
                onClick={() => onPreview(Math.min(count - 1, previewIdx + 1))}
              >
                <ChevronLeft className="size-4 rtl:rotate-0 ltr:rotate-180" />
              </Button>
            </div>
          )}
        </div>
      )}
      <div className="max-h-72 overflow-y-auto whitespace-pre-wrap rounded-lg bg-emerald-500/10 p-3 text-sm leading-relaxed" data-testid="preview-text">
        {previewText}
      </div>
      <div className="mt-2 flex flex-wrap items-center justify-between gap-2 text-xs">
        <span className="text-muted-foreground">
          {many && (
            <>
              <span data-testid="valid-count">{t('{length} رقم صالح', { length: validCount })}</span>
              {invalidCount > 0 && <span className="ms-2 text-red-400">{t('{v0} رقم غير صالح', { v0: invalidCount })}</span>}
            </>
          )}
        </span>
        <Button variant="ghost" size="sm" onClick={() => void copy()}>
          <Copy className="size-3.5" />
          {t('نسخ')}
        </Button>
      </div>
    </div>
  );
}
