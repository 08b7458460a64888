// /leads: reception's follow-up list of people who asked about prices.
import { memo, useCallback, useDeferredValue, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { AlertTriangle, CalendarClock, MessageCircle, MoreVertical, Percent, Plus, UserPlus, Users, UserCheck } from 'lucide-react';
import {
  Button,
  ConfirmDialog,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  EmptyState,
  Input,
  Menu,
  MenuContent,
  MenuItem,
  MenuSeparator,
  MenuTrigger,
  OptionTabs,
  PageHeader,
  StatCard,
  toast,
} from '../components';
import { FieldError, focusFirstError, formErrors, invalidProps, type FieldErrors } from '../components/form';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { Lead, Template } from '../lib/contract';
import { fmtRelative, fmtShortDate } from '../lib/format';
import { cn } from '../lib/utils';
import { errorText, Field, Select, TextArea } from '../training/ui';
import { openChat } from '../messaging/whatsapp';
import {
  fillLeadText,
  FOLLOW_UPS,
  isDue,
  isOverdue,
  LEAD_SOURCES,
  LEAD_STATUS,
  LEAD_TABS,
  leadFigures,
  localDatePlus,
  LOST_REASONS,
  memberWithPhone,
  MESSAGE_FOLLOW_UPS,
  newLead,
  signUpAddress,
  visibleLeads,
  type LeadTab,
} from './leadsModel';

const TONES: Readonly<Record<string, string>> = {
  info: 'bg-sky-500/15 text-sky-600 dark:text-sky-400',
  primary: 'bg-primary/15 text-primary',
  warning: 'bg-amber-500/15 text-amber-600 dark:text-amber-400',
  success: 'bg-emerald-500/15 text-emerald-600 dark:text-emerald-400',
  danger: 'bg-red-500/15 text-red-600 dark:text-red-400',
};

function StatusChip({ status }: { status: string }) {
  const s = LEAD_STATUS[status];
  return <span className={cn('rounded-full px-2 py-0.5 text-xs', TONES[s?.tone ?? 'info'])}>{s ? t(s.label) : status}</span>;
}

function LeadForm({ initial, onClose, onSaved }: { initial: Lead; onClose: () => void; onSaved: () => void }) {
  const { members, packages } = useData();
  const [l, setL] = useState<Lead>(initial);
  const [errors, setErrors] = useState<FieldErrors>({});
  const set = (p: Partial<Lead>) => setL((x) => ({ ...x, ...p }));
  const twin = memberWithPhone(l.phone, members, 8);
  const sources = LEAD_SOURCES.map((s) => t(s));
  const statuses = Object.keys(LEAD_STATUS).filter((s) => s !== 'won' || initial.status === 'won');

  async function save(e: React.FormEvent<HTMLFormElement>) {
    e.preventDefault();
    const found = formErrors([
      { name: 'name', value: l.name, required: true },
      { name: 'phone', value: l.phone, required: true },
    ]);
    setErrors(found);
    if (Object.keys(found).length > 0) return focusFirstError(e.currentTarget, found);
    try {
      await call('save_lead', { lead: l });
      if (l.id) toast({ title: t('تم التحديث') });
      else toast({ title: t('تم تسجيل العميل ✅'), description: t('هيظهرلك في متابعات النهارده في ميعاده') });
      onSaved();
      onClose();
    } catch (err) {
      toast({ title: t('تعذر الحفظ'), description: errorText(err), variant: 'destructive' });
    }
  }

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-xl!" data-testid="lead-form" closeLabel={t('إغلاق')}>
        <DialogHeader>
          <DialogTitle>{l.id ? t('تعديل {name}', { name: initial.name }) : t('عميل محتمل جديد')}</DialogTitle>
          <DialogDescription>{t('سجّل أي حد سأل عن الأسعار — والبرنامج هيفكرك تتابعه')}</DialogDescription>
        </DialogHeader>
        <form className="flex flex-col gap-3" noValidate onSubmit={save}>
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label={t('الاسم *')}>
              <Input name="name" required value={l.name} onChange={(e) => set({ name: e.target.value })} {...invalidProps('name', errors)} />
              <FieldError name="name" errors={errors} />
            </Field>
            <Field label={t('الموبايل (واتساب) *')}>
              <Input name="phone" required dir="ltr" placeholder="01xxxxxxxxx" value={l.phone} onChange={(e) => set({ phone: e.target.value })} {...invalidProps('phone', errors)} />
              <FieldError name="phone" errors={errors} />
            </Field>
          </div>
          {twin && (
            <p className="flex items-center gap-1.5 text-sm text-amber-600" data-testid="member-twin">
              {t('⚠️ مسجل كعضو: {fullName}', { fullName: twin.fullName })}
            </p>
          )}
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label={t('عرفنا منين؟')}>
              <Select value={l.source ?? t('أخرى')} onChange={(e) => set({ source: e.target.value })}>
                {!sources.includes(l.source ?? t('أخرى')) && <option value={l.source ?? ''}>{l.source}</option>}
                {sources.map((s) => (
                  <option key={s} value={s}>
                    {s}
                  </option>
                ))}
              </Select>
            </Field>
            <Field label={t('مهتم بأنهي باقة؟')}>
              <Select value={l.interest ?? ''} onChange={(e) => set({ interest: e.target.value || null })}>
                <option value="">{t('لسه مش محدد')}</option>
                {packages
                  .filter((p) => Boolean(p.active))
                  .map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.name}
                    </option>
                  ))}
              </Select>
            </Field>
          </div>
          <Field label={t('الحالة')}>
            <Select name="status" value={l.status} onChange={(e) => set({ status: e.target.value })}>
              {statuses.map((s) => (
                <option key={s} value={s}>
                  {t(LEAD_STATUS[s].label)}
                </option>
              ))}
            </Select>
          </Field>
          {l.status === 'lost' ? (
            <Field label={t('ليه مش مهتم؟')}>
              <div className="flex flex-wrap gap-1.5">
                {LOST_REASONS.map((r) => (
                  <Button key={r} size="sm" variant={l.lostReason === t(r) ? 'primary' : 'outline'} onClick={() => set({ lostReason: t(r) })}>
                    {t(r)}
                  </Button>
                ))}
              </div>
            </Field>
          ) : (
            <Field label={t('ميعاد المتابعة الجاية')}>
              <div className="flex flex-wrap items-center gap-1.5">
                {FOLLOW_UPS.map(([d, label]) => (
                  <Button key={d} size="sm" variant={l.nextFollowUp === localDatePlus(d) ? 'primary' : 'outline'} onClick={() => set({ nextFollowUp: localDatePlus(d) })}>
                    {t(label)}
                  </Button>
                ))}
                <Input
                  name="nextFollowUp"
                  type="date"
                  className="h-8 w-44!"
                  value={l.nextFollowUp ?? ''}
                  onChange={(e) => set({ nextFollowUp: e.target.value || null })}
                />
              </div>
            </Field>
          )}
          <Field label={t('ملاحظات')}>
            <TextArea
              name="note"
              value={l.note ?? ''}
              placeholder={t('مثلاً: عايز يخس 10 كيلو، بيشتغل لحد 6')}
              onChange={(e) => set({ note: e.target.value || null })}
            />
          </Field>
          <div className="flex justify-end gap-2">
            <Button variant="outline" onClick={onClose}>
              {t('إلغاء')}
            </Button>
            <Button type="submit">{t('حفظ')}</Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}

const NO_DATE = -1;

function LeadMessageDialog({ lead, onClose, onDone }: { lead: Lead; onClose: () => void; onDone: () => void }) {
  const { wa } = useData();
  const [templates, setTemplates] = useState<Template[]>([]);
  const [text, setText] = useState('');
  const [days, setDays] = useState(2);

  useEffect(() => {
    let live = true;
    call('get_templates')
      .then((all) => {
        if (!live) return;
        const chips = all.filter((x) => x.category === 'lead' || x.category === 'offers');
        setTemplates(chips);
        const first = all.find((x) => x.category === 'lead');
        if (first) setText(fillLeadText(first.body, lead.name, wa.gymName));
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [lead.name, wa.gymName]);

  async function send() {
    if (!(await openChat(lead.phone, text, wa))) return;
    try {
      await call('touch_lead', { id: lead.id, nextFollowUp: days === NO_DATE ? null : localDatePlus(days) });
    } catch {
      // the chat is open; a missed count is not worth stopping for
    }
    onDone();
    onClose();
  }

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-xl!" data-testid="lead-message" closeLabel={t('إغلاق')}>
        <DialogHeader>
          <DialogTitle>
            {t('رسالة لـ')} <bdi>{lead.name}</bdi>
          </DialogTitle>
          <DialogDescription>{t('اختار رسالة جاهزة أو اكتب بنفسك')}</DialogDescription>
        </DialogHeader>
        {templates.length > 0 && (
          <div className="flex flex-wrap gap-1.5">
            {templates.map((x) => (
              <Button key={x.id} size="sm" variant="outline" onClick={() => setText(fillLeadText(x.body, lead.name, wa.gymName))}>
                {x.title}
              </Button>
            ))}
          </div>
        )}
        <TextArea rows={6} name="text" value={text} onChange={(e) => setText(e.target.value)} />
        <Field label={t('أتابع معاه تاني إمتى؟')}>
          <div className="flex flex-wrap gap-1.5">
            {[...MESSAGE_FOLLOW_UPS, [NO_DATE, 'من غير ميعاد'] as const].map(([d, label]) => (
              <Button key={d} size="sm" variant={days === d ? 'primary' : 'outline'} onClick={() => setDays(d)}>
                {t(label)}
              </Button>
            ))}
          </div>
        </Field>
        <Button disabled={!text.trim()} onClick={() => void send()}>
          <MessageCircle className="size-4" />
          {t('افتح واتساب وابعت')}
        </Button>
      </DialogContent>
    </Dialog>
  );
}

interface RowCtx {
  today: string;
  members: readonly { phoneNumber: string; fullName: string }[];
  packagesById: ReadonlyMap<string, { name: string }>;
  navigate: (to: string) => void;
  hasPermission: (resource: string, action?: string) => boolean;
  setMessaging: (l: Lead) => void;
  setForm: (l: Lead) => void;
  quickSave: (l: Lead, patch: Partial<Lead>) => Promise<void>;
  setDeleting: (l: Lead) => void;
}

// One row; memoised so a search keystroke re-renders only rows that come or go.
const LeadRow = memo(function LeadRow({ l, ctx, first }: { l: Lead; ctx: RowCtx; first: boolean }) {
  const { today, members, packagesById, navigate, hasPermission, setMessaging, setForm, quickSave, setDeleting } = ctx;
        const won = l.status === 'won';
        const twin = won ? undefined : memberWithPhone(l.phone, members);
        const pkg = l.interest ? packagesById.get(l.interest) : undefined;
        const overdue = isOverdue(l, today);
        const dueToday = isDue(l, today) && !overdue;
        return (
          <div className={cn('flex flex-wrap items-center gap-3 p-4', !first && 'border-t')} data-testid="lead-row" data-lead={l.name}>
            <div className="min-w-[12rem] flex-1">
              <div className="flex flex-wrap items-center gap-2">
                <span className="font-semibold">{l.name}</span>
                <StatusChip status={l.status} />
                {l.source && <span className="text-xs text-muted-foreground">• {l.source}</span>}
              </div>
              <div className="text-sm text-muted-foreground">
                <span dir="ltr">{l.phone}</span>
                {pkg && ` ${t('• مهتم بـ {interest}', { interest: pkg.name })}`}
                {l.note && ` • ${l.note}`}
                {l.status === 'lost' && l.lostReason && ` ${t('• السبب: {lostReason}', { lostReason: l.lostReason })}`}
              </div>
              {twin && (
                <div className="mt-0.5 flex items-center gap-1 text-xs text-amber-600">
                  <AlertTriangle className="size-3.5" />
                  {t('⚠️ الرقم ده مسجل كعضو: {fullName}', { fullName: twin.fullName }).replace(/^⚠️\s*/, '')}
                </div>
              )}
            </div>
            <div className="w-48 text-sm" data-testid="lead-follow-up">
              {won ? (
                <Button size="sm" variant="link" className="px-0" onClick={() => l.memberId && navigate(`/members?member=${encodeURIComponent(l.memberId)}`)}>
                  {t('فتح ملف العضو')}
                </Button>
              ) : l.nextFollowUp ? (
                <span className={cn(overdue && 'font-medium text-red-600', dueToday && 'font-medium text-amber-600')}>
                  {overdue ? t('متأخر — ') : dueToday ? t('النهارده — ') : ''}
                  {fmtShortDate(l.nextFollowUp)}
                </span>
              ) : (
                <span className="text-muted-foreground">{t('بدون ميعاد')}</span>
              )}
              <div className="text-xs text-muted-foreground">
                {l.contacts > 0
                  ? t('اتواصلنا {contacts} مرة • {lastContact}', { contacts: l.contacts, lastContact: fmtRelative(l.lastContact) })
                  : t('اتسجل {createdAt}', { createdAt: fmtRelative(l.createdAt) })}
              </div>
            </div>
            <div className="flex items-center gap-1.5">
              {!won && hasPermission('messages', 'create') && (
                <Button size="sm" variant="outline" onClick={() => setMessaging(l)}>
                  <MessageCircle className="size-4" />
                  {t('رسالة')}
                </Button>
              )}
              {!won && hasPermission('members', 'create') && (
                <Button size="sm" onClick={() => navigate(signUpAddress(l))}>
                  <UserPlus className="size-4" />
                  {t('اشترك')}
                </Button>
              )}
              {hasPermission('leads', 'edit') && (
                <Menu>
                  <MenuTrigger asChild>
                    <Button size="icon-sm" variant="ghost" aria-label={t('المزيد')}>
                      <MoreVertical className="size-4" />
                    </Button>
                  </MenuTrigger>
                  <MenuContent align="end">
                    <MenuItem onSelect={() => setForm(l)}>{t('تعديل')}</MenuItem>
                    {l.status !== 'trial' && !won && (
                      <MenuItem onSelect={() => void quickSave(l, { status: 'trial', nextFollowUp: localDatePlus(1) })}>{t('جه حصة تجريبية')}</MenuItem>
                    )}
                    {FOLLOW_UPS.map(([d, label]) => (
                      <MenuItem key={d} onSelect={() => void quickSave(l, { nextFollowUp: localDatePlus(d) })}>
                        {t('تابع')} {t(label)}
                      </MenuItem>
                    ))}
                    <MenuSeparator />
                    {l.status !== 'lost' ? (
                      <MenuItem onSelect={() => setForm({ ...l, status: 'lost', nextFollowUp: null })}>{t('مش مهتم')}</MenuItem>
                    ) : (
                      <MenuItem onSelect={() => void quickSave(l, { status: 'contacted', nextFollowUp: localDatePlus(1), lostReason: null })}>
                        {t('رجّعه للمتابعة')}
                      </MenuItem>
                    )}
                    {hasPermission('leads', 'delete') && (
                      <MenuItem className="text-destructive" onSelect={() => setDeleting(l)}>
                        {t('حذف')}
                      </MenuItem>
                    )}
                  </MenuContent>
                </Menu>
              )}
            </div>
          </div>
        );
});

const ROW_ESTIMATE = 92;

// Thousands of leads: only the rows near the view are drawn, so a search
// keystroke adds and removes a screenful of rows rather than the whole list.
// The page scrolls in the frame's <main>, so the list measures its own place
// in it.
function LeadList({ rows, ctx }: { rows: readonly Lead[]; ctx: RowCtx }) {
  const listRef = useRef<HTMLDivElement>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [margin, setMargin] = useState(0);
  useLayoutEffect(() => {
    const el = listRef.current;
    if (!el) return;
    const main = el.closest('main') ?? (document.scrollingElement as HTMLElement | null);
    if (!main) return;
    const top = Math.round(el.getBoundingClientRect().top - main.getBoundingClientRect().top + main.scrollTop);
    if (main !== scroller) setScroller(main);
    if (top !== margin) setMargin(top);
  });
  const virt = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller,
    estimateSize: () => ROW_ESTIMATE,
    getItemKey: (i) => rows[i].id,
    overscan: 6,
    scrollMargin: margin,
    // Before the scroller is known, draw the first screenful as if at the top.
    initialRect: { width: 1200, height: 900 },
  });
  return (
    <div ref={listRef} className="relative rounded-2xl border bg-card/60" style={{ height: virt.getTotalSize() }} data-testid="lead-list">
      {virt.getVirtualItems().map((v) => (
        <div key={v.key} data-index={v.index} ref={virt.measureElement} className="absolute inset-x-0 top-0" style={{ transform: `translateY(${v.start - margin}px)` }}>
          <LeadRow l={rows[v.index]} ctx={ctx} first={v.index === 0} />
        </div>
      ))}
    </div>
  );
}

export default function LeadsPage() {
  const { members, packagesById } = useData();
  const { hasPermission } = useAuth();
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const [leads, setLeads] = useState<Lead[]>([]);
  const [tab, setTab] = useState<LeadTab>('active');
  const [query, setQuery] = useState('');
  const [form, setForm] = useState<Lead | null>(null);
  const [messaging, setMessaging] = useState<Lead | null>(null);
  const [deleting, setDeleting] = useState<Lead | null>(null);
  const firstLoad = useRef(true);
  const today = localDatePlus(0);

  const load = useCallback(async () => {
    try {
      const list = await call('get_leads');
      setLeads(list);
      if (firstLoad.current) {
        firstLoad.current = false;
        if (list.some((l) => isDue(l, localDatePlus(0)))) setTab('due');
      }
    } catch (e) {
      toast({ title: errorText(e), variant: 'destructive' });
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  useEffect(() => {
    if (params.get('new') === '1') {
      if (hasPermission('leads', 'create')) setForm(newLead());
      const next = new URLSearchParams(params);
      next.delete('new');
      setParams(next, { replace: true });
    }
  }, [params, setParams, hasPermission]);

  const figures = useMemo(() => leadFigures(leads, today), [leads, today]);
  // The list follows the box a frame later, so typing never waits for it.
  const deferredQuery = useDeferredValue(query);
  const rows = useMemo(() => visibleLeads(leads, tab, deferredQuery, today), [leads, tab, deferredQuery, today]);
  const counts = useMemo(() => {
    const c: Record<string, number> = {};
    for (const [k] of LEAD_TABS) c[k] = visibleLeads(leads, k, '', today).length;
    return c;
  }, [leads, today]);

  const quickSave = useCallback(
    async (l: Lead, patch: Partial<Lead>) => {
      try {
        await call('save_lead', { lead: { ...l, ...patch } });
        toast({ title: t('تم التحديث') });
        await load();
      } catch (e) {
        toast({ title: t('تعذر الحفظ'), description: errorText(e), variant: 'destructive' });
      }
    },
    [load],
  );

  const rowCtx: RowCtx = useMemo(
    () => ({ today, members, packagesById, navigate, hasPermission, setMessaging, setForm, quickSave, setDeleting }),
    [today, members, packagesById, navigate, hasPermission, quickSave],
  );

  async function remove(l: Lead) {
    try {
      await call('delete_lead', { id: l.id });
      await load();
    } catch (e) {
      toast({ title: errorText(e), variant: 'destructive' });
    }
  }

  const canCreate = hasPermission('leads', 'create');
  const newButton = canCreate && (
    <Button onClick={() => setForm(newLead())}>
      <Plus className="size-4" />
      {t('عميل جديد')}
    </Button>
  );

  return (
    <div className="flex flex-col gap-5">
      <PageHeader title={t('العملاء المحتملين')} description={t('كل حد سأل عن الأسعار — تابعه لحد ما يشترك')} icon={Users} actions={newButton} />
      <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
        {/* Each card fills its cell, so the four stand at one height. */}
        <div className="flex flex-col *:flex-1" data-testid="fig-due">
          <StatCard
            label={t('متابعات النهارده')}
            value={figures.due}
            icon={CalendarClock}
            tone={figures.due > 0 ? 'amber' : 'slate'}
            hint={t(figures.due > 0 ? 'ابعتلهم دلوقتي' : 'مفيش متابعات متأخرة 👌')}
            onClick={() => setTab('due')}
          />
        </div>
        <div className="flex flex-col *:flex-1">
          <StatCard label={t('لسه بيفكروا')} value={figures.deciding} icon={Users} onClick={() => setTab('active')} />
        </div>
        <div className="flex flex-col *:flex-1">
          <StatCard
            label={t('اشتركوا (آخر 30 يوم)')}
            value={figures.wonRecent}
            icon={UserCheck}
            tone="green"
            hint={t('من {month} سألوا', { month: figures.recent })}
            onClick={() => setTab('won')}
          />
        </div>
        <div className="flex flex-col *:flex-1" data-testid="fig-conversion">
          <StatCard label={t('نسبة التحويل')} value={`${figures.conversion}%`} icon={Percent} hint={t('من اللي سأل لحد ما اشترك')} />
        </div>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <OptionTabs<LeadTab> value={tab} onChange={setTab} options={LEAD_TABS.map(([k, label]) => ({ value: k, label: t(label), count: counts[k] }))} />
        <Input className="h-9 max-w-72" name="lead-search" placeholder={t('ابحث بالاسم أو الموبايل')} value={query} onChange={(e) => setQuery(e.target.value)} />
      </div>
      {rows.length === 0 ? (
        <EmptyState
          icon={Users}
          title={t(tab === 'due' ? 'مفيش متابعات النهارده 🎉' : 'مفيش عملاء هنا')}
          description={t('أي حد يسأل عن الأسعار في الاستقبال أو على الصفحة سجّله هنا في 10 ثواني')}
          action={newButton || undefined}
        />
      ) : (
        <LeadList rows={rows} ctx={rowCtx} />
      )}
      {form && <LeadForm initial={form} onClose={() => setForm(null)} onSaved={() => void load()} />}
      {messaging && <LeadMessageDialog lead={messaging} onClose={() => setMessaging(null)} onDone={() => void load()} />}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title={deleting ? t('حذف {name}؟', { name: deleting.name }) : ''}
        confirmText={t('حذف')}
        destructive
        onConfirm={() => {
          if (deleting) void remove(deleting);
          setDeleting(null);
        }}
      />
    </div>
  );
}
