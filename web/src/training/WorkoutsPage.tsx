// /workouts: members' saved programs and templates with their progress, the
// tracker, copying a program to a member, and the member's quick plans.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { ClipboardList, Copy, Dumbbell, FilePlus2, Pencil, Plus, Sparkles, Trash2, TrendingUp } from 'lucide-react';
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
  OptionTabs,
  PageHeader,
  TitledPanel,
  toast,
} from '../components';
import { MemberPicker } from '../components/MemberPicker';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { ProgramSummary } from '../lib/contract';
import { fmtRelative, todayStr } from '../lib/format';
import type { Member } from '../lib/types';
import { blankProgram, normalise, readProgram, type EditorRecord } from './editorModel';
import { firstWord } from './generator';
import { goalLabel } from './labels';
import { ProgramEditor } from './ProgramEditor';
import { ProgramGenerator } from './ProgramGenerator';
import { Bar, ProgramTracker, statusLabel } from './ProgramTracker';
import { QuickPlans } from './QuickPlans';
import { currentWeek, percent } from './trackerModel';
import { errorText } from './ui';

type Kind = 'programs' | 'templates';
type Filter = 'open' | 'completed' | 'archived' | 'all';

export function matchesFilter(p: Pick<ProgramSummary, 'status'>, f: Filter): boolean {
  if (f === 'all') return true;
  if (f === 'open') return p.status === 'active' || p.status === 'paused';
  return p.status === f;
}

export function matchesSearch(p: Pick<ProgramSummary, 'title' | 'memberName' | 'memberPhone'>, q: string): boolean {
  const s = q.trim();
  if (!s) return true;
  return [p.title, p.memberName ?? '', p.memberPhone ?? ''].some((x) => x.includes(s));
}

function CopyDialog({
  source,
  members,
  preselect,
  onClose,
  onCopied,
}: {
  source: ProgramSummary;
  members: readonly Member[];
  preselect: string;
  onClose: () => void;
  onCopied: (id: string) => void;
}) {
  const [memberId, setMemberId] = useState(preselect);
  const [busy, setBusy] = useState(false);
  async function copy() {
    if (!memberId) {
      toast({ title: t('اختار العضو'), variant: 'destructive' });
      return;
    }
    setBusy(true);
    try {
      const full = await call('get_program', { id: source.id });
      const m = members.find((x) => x.id === memberId);
      const rec = readProgram(full);
      const title = full.isTemplate && m ? `${full.title} — ${firstWord(m.fullName)}` : full.title;
      const out: EditorRecord = { ...rec, id: undefined, memberId, isTemplate: false, startDate: todayStr(), title };
      const id = await call('save_program', { program: normalise(out) });
      toast({ title: t('تم نسخ البرنامج'), description: t('اتعمل برنامج جديد لـ {fullName}', { fullName: m?.fullName ?? '' }) });
      onCopied(id);
    } catch (e) {
      toast({ title: t('خطأ'), description: errorText(e), variant: 'destructive' });
    } finally {
      setBusy(false);
    }
  }
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent data-testid="copy-dialog" closeLabel={t('إغلاق')}>
        <DialogHeader>
          <DialogTitle>{t(source.isTemplate ? 'استخدام القالب لعضو' : 'نسخ البرنامج لعضو تاني')}</DialogTitle>
          <DialogDescription>
            {t('«{title}» هيتعمل منه برنامج جديد للعضو يبدأ من النهارده (من غير المتابعة القديمة).', { title: source.title })}
          </DialogDescription>
        </DialogHeader>
        <MemberPicker members={members} value={memberId} onChange={setMemberId} emptyLabel={t('— اختار عضو —')} label={t('اختر عضو...')} name="copy-member" />
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            {t('إلغاء')}
          </Button>
          <Button onClick={copy} disabled={busy}>
            <Copy className="size-4" />
            {t('نسخ')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

export default function WorkoutsPage() {
  const { members } = useData();
  const { hasPermission } = useAuth();
  const [memberId, setMemberId] = useState('');
  const [kind, setKind] = useState<Kind>('programs');
  const [filter, setFilter] = useState<Filter>('open');
  const [search, setSearch] = useState('');
  const [list, setList] = useState<ProgramSummary[]>([]);
  const [generator, setGenerator] = useState(false);
  const [editing, setEditing] = useState<EditorRecord | null>(null);
  const [tracking, setTracking] = useState<string | null>(null);
  const [copying, setCopying] = useState<ProgramSummary | null>(null);
  const [deleting, setDeleting] = useState<ProgramSummary | null>(null);
  const [planForm, setPlanForm] = useState(false);
  const member = useMemo(() => members.find((m) => m.id === memberId) ?? null, [members, memberId]);

  const load = useCallback(async () => {
    try {
      const templates = kind === 'templates';
      setList(await call('get_programs', { memberId: templates ? null : memberId || null, templates }));
    } catch (e) {
      toast({ title: t('خطأ'), description: errorText(e), variant: 'destructive' });
    }
  }, [kind, memberId]);

  useEffect(() => {
    void load();
  }, [load]);

  const shown = useMemo(
    () => list.filter((p) => (kind === 'templates' || matchesFilter(p, filter)) && matchesSearch(p, search)),
    [list, kind, filter, search],
  );

  async function edit(p: ProgramSummary) {
    try {
      setEditing(readProgram(await call('get_program', { id: p.id })));
    } catch (e) {
      toast({ title: t('خطأ'), description: errorText(e), variant: 'destructive' });
    }
  }

  async function remove(p: ProgramSummary) {
    try {
      await call('delete_program', { id: p.id });
      toast({ title: t('تم الحذف') });
      await load();
    } catch (e) {
      toast({ title: t('خطأ'), description: errorText(e), variant: 'destructive' });
    }
  }

  const closeTracker = useCallback(() => {
    setTracking(null);
    void load();
  }, [load]);

  const templates = kind === 'templates';
  const empty = templates
    ? { title: t('مفيش قوالب لسه'), text: t('احفظ أي برنامج كقالب عشان تستخدمه لأعضاء تانيين بضغطة') }
    : {
        title: t(memberId ? 'العضو ده ملوش برامج محفوظة' : 'مفيش برامج محفوظة'),
        text: t('افتح مولّد البرنامج الشخصي واضغط «تعديل وحفظ للعضو»'),
      };

  return (
    <div className="flex flex-col gap-5">
      <PageHeader
        title={t('برامج التمارين')}
        description={t('اعمل برنامج تمرين لكل عضو وتابعه')}
        icon={Dumbbell}
        actions={
          <div className="flex flex-wrap items-center gap-2">
            <Button onClick={() => setGenerator(true)}>
              <Sparkles className="size-4" />
              {t('مولّد برنامج شخصي')}
            </Button>
            <MemberPicker
              className="w-56"
              members={members}
              value={memberId}
              onChange={setMemberId}
              emptyLabel={t('كل الأعضاء')}
              label={t('اختر عضو...')}
              name="member-picker"
            />
            <Button variant="outline" disabled={!memberId} onClick={() => setPlanForm(true)}>
              <Plus className="size-4" />
              {t('خطة تدريبية جديدة')}
            </Button>
          </div>
        }
      />

      <TitledPanel
        title={t('البرامج المحفوظة والمتابعة')}
        icon={TrendingUp}
        actions={
          hasPermission('workouts', 'create') && (
            <Button
              size="sm"
              variant="outline"
              onClick={() => {
                const b = blankProgram(templates ? null : memberId || null);
                setEditing(templates ? { ...b, isTemplate: true } : b);
              }}
            >
              <FilePlus2 className="size-4" />
              {t(templates ? 'قالب جديد' : 'برنامج فاضي')}
            </Button>
          )
        }
      >
        <div className="mb-3 flex flex-wrap items-center gap-2">
          <OptionTabs<Kind>
            value={kind}
            onChange={setKind}
            options={[
              { value: 'programs', label: t('برامج الأعضاء') },
              { value: 'templates', label: t('القوالب') },
            ]}
          />
          {!templates && (
            <OptionTabs<Filter>
              value={filter}
              onChange={setFilter}
              options={[
                { value: 'open', label: t('الشغّالة') },
                { value: 'completed', label: t('اللي خلصت') },
                { value: 'archived', label: t('الأرشيف') },
                { value: 'all', label: t('الكل') },
              ]}
            />
          )}
          <Input className="h-9 max-w-64" placeholder={t('بحث بالاسم أو الموبايل')} value={search} onChange={(e) => setSearch(e.target.value)} name="program-search" />
        </div>
        {shown.length === 0 ? (
          <EmptyState icon={ClipboardList} title={empty.title} description={empty.text} />
        ) : (
          <div className="grid gap-3 md:grid-cols-2 xl:grid-cols-3">
            {shown.map((p) => {
              const pct = percent(p.doneItems, p.totalItems);
              return (
                <div key={p.id} className="flex flex-col gap-2 rounded-xl border bg-card/60 p-4" data-testid="program-card">
                  <div className="flex items-start justify-between gap-2">
                    <div className="font-semibold">{p.title}</div>
                    {!templates && <span className="rounded-full bg-primary/15 px-2 py-0.5 text-xs text-primary">{statusLabel(p.status)}</span>}
                  </div>
                  <div className="text-sm text-muted-foreground">
                    {[p.isTemplate ? t('قالب') : p.memberName || '—', p.goal ? goalLabel(p.goal) : null, `${p.weeks} ${t('أسابيع', { n: p.weeks })}`]
                      .filter(Boolean)
                      .join(' • ')}
                  </div>
                  {!templates && (
                    <>
                      <div className="flex items-center justify-between text-sm">
                        <span>
                          {t('الأسبوع {wk} • خلص {doneItems} من {totalItems}', {
                            wk: currentWeek(p.startDate, p.weeks),
                            doneItems: p.doneItems,
                            totalItems: p.totalItems,
                          })}
                        </span>
                        <b className="tabular-nums">{pct}%</b>
                      </div>
                      <Bar pct={pct} />
                      <div className="text-xs text-muted-foreground">
                        {t('آخر تمرين:')} {p.lastDoneAt ? fmtRelative(p.lastDoneAt) : t('لسه مبدأش')}
                      </div>
                    </>
                  )}
                  <div className="mt-auto flex flex-wrap gap-1.5 pt-1">
                    {!templates && (
                      <Button size="sm" onClick={() => setTracking(p.id)}>
                        <TrendingUp className="size-4" />
                        {t('متابعة')}
                      </Button>
                    )}
                    {hasPermission('workouts', 'edit') && (
                      <Button size="sm" variant="outline" onClick={() => void edit(p)}>
                        <Pencil className="size-4" />
                        {t('تعديل')}
                      </Button>
                    )}
                    {hasPermission('workouts', 'create') && (
                      <Button size="sm" variant="outline" onClick={() => setCopying(p)}>
                        <Copy className="size-4" />
                        {t(templates ? 'استخدمه لعضو' : 'نسخ لعضو')}
                      </Button>
                    )}
                    {hasPermission('workouts', 'delete') && (
                      <Button size="icon-sm" variant="ghost" className="ms-auto text-destructive" aria-label={t('حذف')} onClick={() => setDeleting(p)}>
                        <Trash2 className="size-4" />
                      </Button>
                    )}
                  </div>
                </div>
              );
            })}
          </div>
        )}
      </TitledPanel>

      {member && <QuickPlans member={member} formOpen={planForm} onFormOpenChange={setPlanForm} />}

      {generator && (
        <ProgramGenerator
          open
          onOpenChange={setGenerator}
          member={member}
          onSaved={() => {
            void load();
          }}
        />
      )}
      {editing && <ProgramEditor initial={editing} members={members} onClose={() => setEditing(null)} onSaved={() => void load()} />}
      {tracking && (
        <ProgramTracker
          programId={tracking}
          onClose={closeTracker}
          onEdit={(r) => {
            setTracking(null);
            setEditing(r);
          }}
        />
      )}
      {copying && (
        <CopyDialog
          source={copying}
          members={members}
          preselect={memberId}
          onClose={() => setCopying(null)}
          onCopied={(id) => {
            setCopying(null);
            setKind('programs');
            void load();
            setTracking(id);
          }}
        />
      )}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title={t('حذف البرنامج؟')}
        description={deleting ? t('هيتمسح «{title}» وكل المتابعة بتاعته.', { title: deleting.title }) : ''}
        destructive
        onConfirm={() => {
          if (deleting) void remove(deleting);
          setDeleting(null);
        }}
      />
    </div>
  );
}
