// /leads: reception's follow-up list of people who asked about prices.
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { CalendarClock, Percent, Plus, Users, UserCheck } from 'lucide-react';
import { Button, ConfirmDialog, EmptyState, Input, OptionTabs, PageHeader, StatCard, toast } from '../components';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { Lead } from '../lib/contract';
import { errorText } from '../training/ui';
import { LeadForm } from './LeadForm';
import { LeadList, type RowCtx } from './LeadList';
import { LeadMessageDialog } from './LeadMessageDialog';
import { isDue, LEAD_TABS, leadFigures, localDatePlus, newLead, visibleLeads, type LeadTab } from './leadsModel';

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
