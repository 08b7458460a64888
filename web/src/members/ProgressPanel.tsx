// A member's body measurements in the profile: the change since the first one,
// the body mass index, a weight and body-fat chart, the history, a form for a new
// measurement and the progress report over WhatsApp.
import { useCallback, useEffect, useMemo, useState, type FormEvent } from 'react';
import { CartesianGrid, Legend, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { ArrowDown, ArrowUp, MessageCircle, Plus, Ruler, Trash2 } from 'lucide-react';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { cn } from '../lib/utils';
import type { Member, ProgressRow } from '../lib/contract';
import { useAuth } from '../frame/auth';
import { EmptyState } from '../components/EmptyState';
import { NumberInput } from '../components/form';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Input } from '../components/ui/input';
import {
  axisDomain,
  bmi,
  bmiCategory,
  bmiHeight,
  changes,
  chartPoints,
  entryFrom,
  historyLine,
  measures,
  reportText,
  signed,
  type MeasureKey,
} from './progressLogic';

const WEIGHT = 'hsl(var(--dashboard-chart-amber))';
const FAT = 'hsl(var(--dashboard-chart-blue))';

export function ProgressPanel({ member, onReport }: { member: Member; onReport?: (text: string) => void }) {
  const { hasPermission } = useAuth();
  const [rows, setRows] = useState<ProgressRow[]>([]);
  const [formOpen, setFormOpen] = useState(false);
  const [typed, setTyped] = useState<Partial<Record<MeasureKey, string>>>({});
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    try {
      setRows(await call('get_progress', { memberId: member.id }));
    } catch {
      setRows([]); // a failed load shows the empty state
    }
  }, [member.id]);
  useEffect(() => {
    void load();
  }, [load]);

  const list = useMemo(() => changes(rows, member.goal), [rows, member.goal]);
  const index = useMemo(() => bmi(rows), [rows]);
  const height = useMemo(() => bmiHeight(rows), [rows]);
  const points = useMemo(() => chartPoints(rows), [rows]);
  const weightAxis = axisDomain(points.map((p) => p.weight));
  const fatAxis = axisDomain(points.map((p) => p.fat));
  const all = measures();
  const canReport = list.length > 0 && !!onReport && hasPermission('messages', 'create');

  const save = async (e: FormEvent) => {
    e.preventDefault();
    const entry = entryFrom(member.id, typed, note);
    if (!entry || busy) return;
    setBusy(true);
    try {
      await call('add_progress', { entry });
      toast({ title: t('تم حفظ القياس 📏') });
      setTyped({});
      setNote('');
      setFormOpen(false);
      await load();
    } catch (err) {
      toast({ title: t('تعذر الحفظ'), description: errorMessage(err), variant: 'destructive' });
    } finally {
      setBusy(false);
    }
  };
  const remove = async (id: number) => {
    try {
      await call('delete_progress', { id });
      await load();
    } catch (err) {
      toast({ title: t('تعذر'), description: errorMessage(err), variant: 'destructive' });
    }
  };

  return (
    <section className="flex flex-col gap-3" data-testid="progress-panel">
      <div className="flex flex-wrap gap-1.5">
        {hasPermission('progress', 'create') && (
          <Button size="sm" variant={formOpen ? 'secondary' : 'primary'} aria-expanded={formOpen} onClick={() => setFormOpen((o) => !o)}>
            <Plus className="size-3.5" aria-hidden />
            {t('قياس جديد')}
          </Button>
        )}
        {canReport && (
          <Button size="sm" variant="outline" className="text-success" onClick={() => onReport!(reportText(rows, list, index))}>
            <MessageCircle className="size-3.5" aria-hidden />
            {t('ابعت تقرير التطور')}
          </Button>
        )}
      </div>

      {formOpen && (
        <form onSubmit={(e) => void save(e)} noValidate className="flex flex-col gap-3 rounded-xl border p-3" data-testid="progress-form">
          <div className="grid grid-cols-3 gap-2">
            {all.map((m) => (
              <label key={m.key} className="flex min-w-0 flex-col gap-1 text-xs font-medium">
                <span className="truncate" title={`${m.label} (${m.unit})`}>
                  {m.label} ({m.unit})
                </span>
                <NumberInput
                  name={m.key}
                  step="0.1"
                  value={typed[m.key] ?? (m.key === 'heightCm' && height !== null ? String(height) : '')}
                  onValueChange={(v) => setTyped((prev) => ({ ...prev, [m.key]: v }))}
                />
              </label>
            ))}
          </div>
          <label className="flex flex-col gap-1 text-xs font-medium">
            {t('ملاحظة')}
            <Input name="progressNote" value={note} onChange={(e) => setNote(e.target.value)} />
          </label>
          <Button type="submit" size="sm" className="self-start" disabled={busy}>
            {t('حفظ القياس')}
          </Button>
        </form>
      )}

      {rows.length === 0 ? (
        <EmptyState icon={Ruler} title={t('لا توجد قياسات بعد')} description={t('سجّل وزن ومقاسات العضو كل شهر وشوف تطوره بالرسم')} />
      ) : (
        <>
          {index !== null && (
            <p className="text-sm" data-testid="progress-bmi">
              {t('مؤشر كتلة الجسم (BMI):')} <b className="num">{index}</b> {bmiCategory(index)}
            </p>
          )}
          {list.length > 0 && (
            <div className="grid grid-cols-3 gap-2" data-testid="progress-changes">
              {list.slice(0, 6).map((c) => (
                <div
                  key={c.key}
                  data-tone={c.tone}
                  className={cn(
                    'min-w-0 rounded-xl border p-2 text-center',
                    c.tone === 'good' && 'border-success/40 bg-success/10 text-success',
                    c.tone === 'bad' && 'border-destructive/40 bg-destructive/10 text-destructive',
                  )}
                >
                  <p className="truncate text-[11px] text-muted-foreground">{c.label}</p>
                  <p className="num flex items-center justify-center gap-0.5 font-bold" dir="ltr">
                    {c.diff < 0 ? <ArrowDown className="size-3.5" aria-hidden /> : <ArrowUp className="size-3.5" aria-hidden />}
                    {signed(c.diff)} <span className="text-[11px] font-normal">{c.unit}</span>
                  </p>
                </div>
              ))}
            </div>
          )}
          {points.length > 1 && (
            <div dir="ltr" className="h-56 w-full rounded-xl border p-2" data-testid="progress-chart">
              <ResponsiveContainer width="100%" height="100%">
                <LineChart data={points} margin={{ top: 8, right: 8, bottom: 0, left: -12 }}>
                  <CartesianGrid strokeDasharray="3 3" stroke="hsl(var(--border))" />
                  <XAxis dataKey="label" tick={{ fontSize: 11, fill: 'hsl(var(--muted-foreground))' }} stroke="hsl(var(--border))" />
                  <YAxis yAxisId="w" domain={weightAxis ?? ['auto', 'auto']} allowDecimals={false} tick={{ fontSize: 11, fill: 'hsl(var(--muted-foreground))' }} stroke="hsl(var(--border))" />
                  <YAxis yAxisId="f" orientation="right" hide domain={fatAxis ?? ['auto', 'auto']} allowDecimals={false} />
                  <Tooltip
                    contentStyle={{ background: 'hsl(var(--popover))', border: '1px solid hsl(var(--border))', borderRadius: 8, color: 'hsl(var(--popover-foreground))' }}
                  />
                  <Legend wrapperStyle={{ fontSize: 12 }} itemSorter={null} />
                  <Line yAxisId="w" type="monotone" dataKey="weight" name={t('الوزن')} stroke={WEIGHT} strokeWidth={2.5} dot connectNulls isAnimationActive={false} />
                  <Line yAxisId="f" type="monotone" dataKey="fat" name={t('الدهون %')} stroke={FAT} strokeWidth={2} dot connectNulls isAnimationActive={false} />
                </LineChart>
              </ResponsiveContainer>
            </div>
          )}
          <ul className="flex flex-col gap-2" data-testid="progress-history">
            {[...rows].reverse().map((r) => {
              const line = historyLine(r);
              return (
                <li key={r.id} className="flex items-start justify-between gap-2 rounded-xl border p-3 text-sm">
                  <p className="min-w-0 [overflow-wrap:anywhere]">
                    <span className="font-medium">{line.date}</span> <span className="text-muted-foreground">{line.measures}</span>
                    {r.note && (
                      <span className="text-muted-foreground">
                        {' — '}
                        <bdi>{r.note}</bdi>
                      </span>
                    )}
                  </p>
                  {hasPermission('progress', 'delete') && (
                    <Button size="icon-sm" variant="ghost" className="shrink-0 text-destructive" title={t('حذف')} aria-label={t('حذف')} onClick={() => r.id !== null && void remove(r.id)}>
                      <Trash2 className="size-4" aria-hidden />
                    </Button>
                  )}
                </li>
              );
            })}
          </ul>
        </>
      )}
    </section>
  );
}
