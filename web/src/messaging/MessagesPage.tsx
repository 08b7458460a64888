// /messages: today's groups, quick campaigns by audience, the template
// library with its editor, and the send log. All sending goes through the composer.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Info, MessageCircle, Pencil, Plus, Rocket, Trash2 } from 'lucide-react';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input, inputClass } from '../components/ui/input';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { EmptyState } from '../components/EmptyState';
import { OptionTabs } from '../components/OptionTabs';
import { PageHeader } from '../components/PageHeader';
import { toast } from '../components/toast';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import type { MessageLog, Template } from '../lib/contract';
import { fmtDateTime, startOfDay } from '../lib/format';
import { atRiskDaysOf, isFrozen, segments, segmentTest } from '../lib/members';
import type { Member } from '../lib/types';
import { cn } from '../lib/utils';
import { WhatsAppComposer } from './Composer';
import { TodaysMessagesPanel } from './TodaysPanel';
import { useTodaysMessages } from './useTodaysMessages';
import { CATEGORY_KEYS, categoryEmoji, categoryLabel, isValidPhone, placeholderChips } from './whatsapp';

const DESCRIPTIONS: Readonly<Record<string, string>> = {
  all: 'رسالة لكل الأعضاء (إعلان، إجازة، عرض)',
  active: 'تحفيز وتمارين ونصايح للمشتركين الحاليين',
  expiring: 'أعلى فرصة تجديد — ابعت تذكير ودّي',
  low_sessions: 'باقي لهم حصتين أو أقل — وقت التجديد',
  expired: 'رجّعهم بعرض عودة خاص',
  debts: 'تذكير لطيف بالمبالغ المتبقية',
  absent: 'اشتركوا ومش بيحضروا — قبل ما يضيع اشتراكهم',
  frozen: 'اطمن عليهم وفكّرهم بميعاد رجوعهم',
  new: 'ترحيب ونصايح أول أسبوع',
  birthday: 'تهنئة وهدية في عيد ميلادهم',
  blocked: 'إبلاغ الممنوعين بأي إجراء',
};

/** Members of one campaign: the segment's test, valid phones only, and no frozen member
 *  among those whose subscription is about to end. */
export function campaignMembers(members: readonly Member[], key: string, atRiskDays: number, now: Date = new Date()): Member[] {
  const test = segmentTest(key, { now, atRiskDays });
  return members.filter((m) => isValidPhone(m.phoneNumber) && test(m) && !(key === 'expiring' && isFrozen(m, now)));
}

/** Log rows sent since today's local midnight, among the rows loaded. */
export function sentTodayOf(rows: readonly Pick<MessageLog, 'createdAt'>[], now: Date = new Date()): number {
  const midnight = startOfDay(now).getTime();
  return rows.filter((r) => r.createdAt > midnight).length;
}

type Tab = 'today' | 'campaigns' | 'templates' | 'log';
type Compose = { members: Member[]; category: string };

export default function MessagesPage() {
  const { hasPermission } = useAuth();
  const { members, settings } = useData();
  const brief = useTodaysMessages();
  const [tab, setTab] = useState<Tab>('today');
  const [templates, setTemplates] = useState<Template[]>([]);
  const [logs, setLogs] = useState<MessageLog[]>([]);
  const [compose, setCompose] = useState<Compose | null>(null);

  const reload = useCallback(async () => {
    await Promise.allSettled([
      call('get_templates')
        .then((v) => setTemplates(Array.isArray(v) ? v : []))
        .catch(() => setTemplates([])),
      call('get_message_logs', { limit: 500 })
        .then((v) => setLogs(Array.isArray(v) ? v : []))
        .catch(() => setLogs([])),
    ]);
  }, []);
  useEffect(() => {
    void reload();
  }, [reload]);

  const pending = Math.max(0, brief.counts.total - brief.counts.done);
  const sentToday = sentTodayOf(logs);

  return (
    <div className="space-y-5">
      <PageHeader
        title={t('رسائل واتساب')}
        icon={MessageCircle}
        description={t('حملات ذكية للأعضاء بضغطة — اتبعت النهارده {sentToday} رسالة', { sentToday })}
      />
      <OptionTabs
        value={tab}
        onChange={setTab}
        options={[
          { value: 'today', label: `${t('رسائل النهارده (')}${pending})` },
          { value: 'campaigns', label: t('حملات سريعة') },
          { value: 'templates', label: `${t('القوالب (')}${templates.length})` },
          { value: 'log', label: t('سجل الإرسال') },
        ]}
      />
      {tab === 'today' && (
        <div className="rounded-2xl border bg-card p-4">
          <TodaysMessagesPanel brief={brief} />
        </div>
      )}
      {tab === 'campaigns' && (
        <Campaigns
          members={members}
          atRiskDays={atRiskDaysOf(settings)}
          canCreate={hasPermission('messages', 'create')}
          onStart={(ms, category) => setCompose({ members: ms, category })}
        />
      )}
      {tab === 'templates' && (
        <TemplateLibrary templates={templates} canEdit={hasPermission('messages', 'edit')} canDelete={hasPermission('messages', 'delete')} onChanged={reload} />
      )}
      {tab === 'log' && <LogTable rows={logs} />}
      {compose && (
        <WhatsAppComposer
          open
          onOpenChange={(o) => {
            if (!o) {
              setCompose(null);
              void reload();
              void brief.refresh();
            }
          }}
          members={compose.members}
          defaultCategory={compose.category}
        />
      )}
    </div>
  );
}

function Campaigns({
  members,
  atRiskDays,
  canCreate,
  onStart,
}: {
  members: Member[];
  atRiskDays: number;
  canCreate: boolean;
  onStart: (members: Member[], category: string) => void;
}) {
  const cards = useMemo(() => {
    const now = new Date();
    return segments().map((s) => ({ ...s, members: campaignMembers(members, s.key, atRiskDays, now) }));
  }, [members, atRiskDays]);
  return (
    <div className="space-y-4">
      <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3">
        {cards.map((c) => (
          <div key={c.key} data-campaign={c.key} className="flex flex-col gap-3 rounded-2xl border bg-card p-4">
            <div className="flex items-start justify-between gap-2">
              <div className="min-w-0">
                <h3 className="font-bold">
                  {categoryEmoji(c.category)} {c.label}
                </h3>
                {DESCRIPTIONS[c.key] && <p className="mt-1 text-xs text-muted-foreground">{t(DESCRIPTIONS[c.key])}</p>}
              </div>
              <span className="num shrink-0 text-2xl font-extrabold text-primary" data-testid="campaign-count">
                {c.members.length}
              </span>
            </div>
            <Button className="mt-auto" size="sm" disabled={c.members.length === 0 || !canCreate} onClick={() => onStart(c.members, c.category)}>
              <Rocket className="size-4" />
              {t('ابدأ الحملة')}
            </Button>
          </div>
        ))}
      </div>
      <div className="flex gap-3 rounded-2xl border border-primary/30 bg-primary/5 p-4">
        <Info className="mt-0.5 size-5 shrink-0 text-primary" />
        <div>
          <h3 className="font-bold">{t('مولّد برامج التمارين والتغذية')}</h3>
          <p className="mt-1 text-sm text-muted-foreground">
            {t('اختار أي عضو من صفحة الأعضاء ← أيقونة الواتساب ← تبويب "مولّد البرامج" وابعتله برنامج تمرين + نظام غذائي محسوب على وزنه وهدفه.')}
          </p>
        </div>
      </div>
    </div>
  );
}

type Draft = { id: string; title: string; category: string; body: string; isSystem: boolean; createdAt: number };

function TemplateLibrary({
  templates,
  canEdit,
  canDelete,
  onChanged,
}: {
  templates: Template[];
  canEdit: boolean;
  canDelete: boolean;
  onChanged: () => Promise<void>;
}) {
  const [search, setSearch] = useState('');
  const [cat, setCat] = useState<string>('all');
  const [editing, setEditing] = useState<Draft | null>(null);
  const [deleting, setDeleting] = useState<Template | null>(null);
  const shown = templates.filter((x) => (cat === 'all' || x.category === cat) && (!search || x.title.includes(search) || x.body.includes(search)));

  const remove = async (x: Template) => {
    try {
      await call('delete_template', { id: x.id });
      await onChanged();
    } catch (e) {
      toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
    }
  };

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-2">
        <Input className="max-w-sm" value={search} onChange={(e) => setSearch(e.target.value)} placeholder={t('ابحث في القوالب...')} aria-label={t('ابحث في القوالب...')} />
        {canEdit && (
          <Button className="ms-auto" onClick={() => setEditing({ id: '', title: '', category: 'custom', body: '', isSystem: false, createdAt: 0 })}>
            <Plus className="size-4" />
            {t('قالب جديد')}
          </Button>
        )}
      </div>
      <div className="flex flex-wrap gap-1.5" data-testid="library-chips">
        {['all', ...CATEGORY_KEYS].map((k) => (
          <button
            key={k}
            type="button"
            data-category={k}
            aria-pressed={cat === k}
            onClick={() => setCat(k)}
            className={cn('rounded-full border px-2.5 py-1 text-xs transition-colors', cat === k ? 'border-primary bg-primary/15 text-primary' : 'hover:bg-accent')}
          >
            {k === 'all' ? t('الكل') : `${categoryEmoji(k)} ${categoryLabel(k)}`}
          </button>
        ))}
      </div>
      {shown.length === 0 ? (
        <EmptyState title={t('لا توجد قوالب')} />
      ) : (
        <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3" data-testid="template-grid">
          {shown.map((x) => (
            <div key={x.id} data-template={x.title} className="flex flex-col gap-2 rounded-2xl border bg-card p-4">
              <div className="flex items-start justify-between gap-2">
                <div className="min-w-0">
                  <h3 className="font-bold">
                    {categoryEmoji(x.category)} {x.title}
                  </h3>
                  <p className="text-xs text-muted-foreground">
                    {categoryLabel(x.category)}
                    {x.isSystem ? t(' • جاهز') : t(' • خاص')}
                  </p>
                </div>
                <div className="flex shrink-0 gap-1">
                  {canEdit && (
                    <Button variant="ghost" size="icon-sm" aria-label={t('تعديل قالب')} onClick={() => setEditing({ ...x })}>
                      <Pencil className="size-4" />
                    </Button>
                  )}
                  {canDelete && (
                    <Button variant="ghost" size="icon-sm" aria-label={t('حذف')} className="text-red-400" onClick={() => setDeleting(x)}>
                      <Trash2 className="size-4" />
                    </Button>
                  )}
                </div>
              </div>
              <p className="line-clamp-6 whitespace-pre-line text-sm text-muted-foreground">{x.body}</p>
            </div>
          ))}
        </div>
      )}
      {editing && (
        <TemplateEditor
          draft={editing}
          onClose={() => setEditing(null)}
          onSaved={async () => {
            setEditing(null);
            await onChanged();
          }}
        />
      )}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title={t('حذف قالب "{title}"؟', { title: deleting?.title ?? '' })}
        confirmText={t('حذف')}
        destructive
        onConfirm={() => {
          const x = deleting;
          setDeleting(null);
          if (x) void remove(x);
        }}
      />
    </div>
  );
}

function TemplateEditor({ draft, onClose, onSaved }: { draft: Draft; onClose: () => void; onSaved: () => Promise<void> }) {
  const [d, setD] = useState(draft);
  const [busy, setBusy] = useState(false);
  const save = async () => {
    setBusy(true);
    try {
      // Editing a built-in template keeps it built-in: the core decides that by its id.
      await call('save_template', { template: { id: d.id, category: d.category || 'custom', title: d.title, body: d.body, isSystem: false, createdAt: 0 } });
      toast({ title: t('تم حفظ القالب') });
      await onSaved();
    } catch (e) {
      toast({ title: t('تعذر الحفظ'), description: errorMessage(e), variant: 'destructive' });
    } finally {
      setBusy(false);
    }
  };
  const label = 'space-y-1.5 text-sm font-medium';
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-2xl sm:max-w-2xl" data-testid="template-editor">
        <DialogHeader>
          <DialogTitle>{d.id ? t('تعديل قالب') : t('قالب جديد')}</DialogTitle>
          <DialogDescription className="sr-only">{d.id ? t('تعديل قالب') : t('قالب جديد')}</DialogDescription>
        </DialogHeader>
        <div className="grid gap-3 sm:grid-cols-2">
          <label className={label}>
            {t('العنوان')}
            <Input name="title" value={d.title} onChange={(e) => setD({ ...d, title: e.target.value })} />
          </label>
          <label className={label}>
            {t('التصنيف')}
            <select name="category" className={inputClass} value={d.category} onChange={(e) => setD({ ...d, category: e.target.value })}>
              {CATEGORY_KEYS.map((k) => (
                <option key={k} value={k}>
                  {categoryEmoji(k)} {categoryLabel(k)}
                </option>
              ))}
            </select>
          </label>
        </div>
        <textarea
          name="body"
          rows={10}
          value={d.body}
          onChange={(e) => setD({ ...d, body: e.target.value })}
          aria-label={t('نص الرسالة')}
          className={cn(inputClass, 'h-auto py-2 leading-relaxed')}
        />
        <div className="flex flex-wrap gap-1.5">
          {placeholderChips().map((c) => (
            <button
              key={c.key}
              type="button"
              data-placeholder={c.key}
              onClick={() => setD((x) => ({ ...x, body: x.body + `{${c.key}}` }))}
              className="rounded-md bg-muted px-2 py-0.5 text-[11px] text-muted-foreground hover:bg-accent hover:text-foreground"
            >
              + {c.label}
            </button>
          ))}
        </div>
        <p className="text-xs text-muted-foreground">{t('نصيحة: استخدم *نجمة* حوالين الكلام عشان يظهر بخط عريض في واتساب.')}</p>
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            {t('إلغاء')}
          </Button>
          <Button disabled={busy || !d.title || !d.body} onClick={() => void save()}>
            {t('حفظ')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

function LogTable({ rows }: { rows: MessageLog[] }) {
  if (rows.length === 0) return <EmptyState title={t('لم يتم إرسال رسائل بعد')} />;
  const sorted = [...rows].sort((a, b) => b.createdAt - a.createdAt);
  return (
    <div className="overflow-x-auto rounded-2xl border bg-card">
      <table className="w-full text-sm" data-testid="log-table">
        <thead className="bg-muted/50 text-xs text-muted-foreground">
          <tr>
            <th className="px-3 py-2 text-start font-medium">{t('الوقت')}</th>
            <th className="px-3 py-2 text-start font-medium">{t('العضو')}</th>
            <th className="px-3 py-2 text-start font-medium">{t('القالب')}</th>
            <th className="px-3 py-2 text-start font-medium">{t('الرسالة')}</th>
            <th className="px-3 py-2 text-start font-medium">{t('بواسطة')}</th>
          </tr>
        </thead>
        <tbody>
          {sorted.map((r) => (
            <tr key={r.id} className="border-t">
              <td className="num whitespace-nowrap px-3 py-2">{fmtDateTime(r.createdAt)}</td>
              <td className="px-3 py-2">
                <div className="font-medium">{r.memberName}</div>
                <div dir="ltr" className="num text-start text-xs text-muted-foreground">
                  {r.phone}
                </div>
              </td>
              <td className="px-3 py-2">{r.templateTitle ?? t('مخصصة')}</td>
              <td className="max-w-xs truncate px-3 py-2 text-muted-foreground" title={r.body}>
                {r.body}
              </td>
              <td className="px-3 py-2">{r.userName}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
