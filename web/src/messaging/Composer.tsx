// The one dialog through which staff write and send WhatsApp messages to one
// member or many: templates or a quick program, placeholder chips, a preview
// per member, then chats opened one by one, or a Cloud run.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { ChevronLeft, ChevronRight, Copy, MessageCircle, Save, Send, SkipForward, Sparkles, Wand2 } from 'lucide-react';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input, inputClass } from '../components/ui/input';
import { Switch } from '../components/ui/switch';
import { MemberAvatar } from '../components/MemberAvatar';
import { OptionTabs } from '../components/OptionTabs';
import { toast } from '../components/toast';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import type { ComposerProps } from '../frame/mounts';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import type { Template } from '../lib/contract';
import type { Member } from '../lib/types';
import { cn } from '../lib/utils';
import { QUICK_GOALS, QUICK_LEVELS, quickProgramText, type QuickGoal, type QuickInputs, type QuickLevel } from './programText';
import { CATEGORY_KEYS, categoryEmoji, categoryLabel, fillForMember, isCloudMode, isValidPhone, logSent, openChat, placeholderChips, sendBulk } from './whatsapp';

type SendState = 'pending' | 'invalid' | 'sent' | 'skipped';

/** The text and title a newly opened composer starts with. */
export function initialChoice(
  templates: readonly Pick<Template, 'title' | 'category' | 'body'>[],
  defaultCategory: string | undefined,
  defaultTemplateTitle: string | undefined,
): { text: string; title: string | null } {
  const cat = defaultCategory || 'renewal';
  const hit = (defaultTemplateTitle ? templates.find((x) => x.title === defaultTemplateTitle) : undefined) ?? templates.find((x) => x.category === cat);
  return hit ? { text: hit.body, title: hit.title } : { text: '', title: null };
}

const GOAL_KEYS = new Set<string>(['weight_loss', 'muscle_gain', 'fitness']);

export function WhatsAppComposer({ open, onOpenChange, members, defaultCategory, initialText, defaultTemplateTitle }: ComposerProps) {
  const { hasPermission } = useAuth();
  const { settings, packagesById, wa } = useData();
  const cloud = isCloudMode(settings);
  const canSave = hasPermission('messages', 'edit');

  const [templates, setTemplates] = useState<Template[]>([]);
  const [category, setCategory] = useState(defaultCategory || 'renewal');
  const [search, setSearch] = useState('');
  const [text, setText] = useState(initialText ?? '');
  const [chosenTitle, setChosenTitle] = useState<string | null>(null);
  const [tab, setTab] = useState<'templates' | 'generator'>('templates');
  const [preview, setPreview] = useState(0);
  const [queue, setQueue] = useState(false);
  const [qpos, setQpos] = useState(0);
  const [progress, setProgress] = useState<{ done: number; failed: number; total: number; running: boolean } | null>(null);
  const [states, setStates] = useState<SendState[]>([]);
  const [naming, setNaming] = useState<string | null>(null);
  const [gen, setGen] = useState<QuickInputs>({ goal: 'weight_loss', level: 'beginner', days: 3, weight: null, workout: true, diet: true, tips: true });
  const statesRef = useRef<SendState[]>([]);

  const loadTemplates = async () => {
    try {
      const list = await call('get_templates');
      const arr = Array.isArray(list) ? list : [];
      setTemplates(arr);
      return arr;
    } catch {
      setTemplates([]);
      return [];
    }
  };

  // Each opening starts over: states from the phones, the text from the templates.
  useEffect(() => {
    if (!open) return;
    setQueue(false);
    setQpos(0);
    setPreview(0);
    setProgress(null);
    setSearch('');
    const initial: SendState[] = members.map((m) => (isValidPhone(m.phoneNumber) ? 'pending' : 'invalid'));
    statesRef.current = initial;
    setStates(initial);
    setCategory(defaultCategory || 'renewal');
    if (initialText !== undefined) {
      setText(initialText);
      setChosenTitle(null);
    } else {
      setText('');
      setChosenTitle(null);
    }
    const goal = members[0]?.goal;
    if (goal && GOAL_KEYS.has(goal)) setGen((g) => ({ ...g, goal: goal as QuickGoal }));
    let live = true;
    void loadTemplates().then((list) => {
      if (!live || initialText !== undefined) return;
      const c = initialChoice(list, defaultCategory, defaultTemplateTitle);
      setText(c.text);
      setChosenTitle(c.title);
    });
    return () => {
      live = false;
    };
    // Only a new opening resets the dialog.
  }, [open]);

  const validIdx = useMemo(() => {
    const out: number[] = [];
    states.forEach((s, i) => s !== 'invalid' && out.push(i));
    return out;
  }, [states]);
  const invalidCount = states.length - validIdx.length;
  const blank = text.trim() === '';
  const many = members.length > 1;

  const fill = (m: Member) => fillForMember(text, m, packagesById, wa);
  const previewIdx = Math.min(preview, members.length - 1);
  const previewMember = previewIdx >= 0 ? members[previewIdx] : undefined;
  const previewText = previewMember ? fill(previewMember) : text;

  const shownTemplates = useMemo(() => {
    const q = search.trim();
    if (q) return templates.filter((x) => x.title.includes(q) || x.body.includes(q));
    return templates.filter((x) => x.category === category);
  }, [templates, search, category]);
  const usedCategories = useMemo(() => CATEGORY_KEYS.filter((k) => templates.some((x) => x.category === k)), [templates]);

  // The ref is updated at once: the queue reads it right after a send, before React renders.
  const mark = (i: number, s: SendState) => {
    const next = statesRef.current.slice();
    next[i] = s;
    statesRef.current = next;
    setStates(next);
  };

  // A link that was not handed over leaves the member pending and unlogged.
  const sendLink = async (i: number): Promise<boolean> => {
    const m = members[i];
    const body = fill(m);
    if (!(await openChat(m.phoneNumber, body, wa))) return false;
    mark(i, 'sent');
    void logSent({ member: m, body, templateTitle: chosenTitle });
    return true;
  };

  const sendOne = async () => {
    if (!(await sendLink(0))) return;
    toast({ title: t('تم فتح واتساب'), description: t('اضغط إرسال داخل واتساب') });
    onOpenChange(false);
  };

  const advance = (from: number) => {
    const st = statesRef.current;
    for (let p = from + 1; p < validIdx.length; p++) {
      if (st[validIdx[p]] === 'pending') {
        setQpos(p);
        return;
      }
    }
    setQpos(validIdx.length);
    const opened = validIdx.filter((i) => st[i] === 'sent').length;
    toast({ title: t('انتهى الإرسال 🎉'), description: t('تم فتح {v0} محادثة', { v0: opened }) });
  };

  const openAndNext = async () => {
    const i = validIdx[qpos];
    if (i === undefined) return;
    if (await sendLink(i)) advance(qpos);
  };

  const skip = () => {
    const i = validIdx[qpos];
    if (i === undefined) return;
    mark(i, 'skipped');
    advance(qpos);
  };

  const runCloud = async () => {
    const targets = validIdx.filter((i) => statesRef.current[i] !== 'sent');
    const total = targets.length;
    setProgress({ done: 0, failed: 0, total, running: true });
    const byEntry = new Map<object, number>();
    const entries = targets.map((i) => {
      const e = { member: members[i], body: fill(members[i]), templateTitle: chosenTitle };
      byEntry.set(e, i);
      return e;
    });
    const r = await sendBulk(entries, {
      countryCode: wa.countryCode,
      onProgress: (p, e, ok) => {
        if (ok) mark(byEntry.get(e) as number, 'sent');
        setProgress({ done: p.done, failed: p.failed, total, running: true });
      },
    });
    setProgress({ done: r.sent, failed: r.failed, total, running: false });
    toast({
      title: t('اتبعت تلقائي لـ {done} عضو ✅', { done: r.sent }),
      description: r.failed > 0 ? t('{failed} فشلوا — {lastErr}', { failed: r.failed, lastErr: r.lastErr }) : undefined,
      variant: r.sent === 0 && r.failed > 0 ? 'destructive' : 'default',
    });
  };

  const saveTemplate = async (name: string) => {
    try {
      await call('save_template', { template: { id: '', category: 'custom', title: name, body: text, isSystem: false, createdAt: 0 } });
      toast({ title: t('تم حفظ القالب') });
      setNaming(null);
      void loadTemplates();
    } catch (e) {
      toast({ title: t('تعذر الحفظ'), description: errorMessage(e), variant: 'destructive' });
    }
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(previewText);
    } catch {
      /* the notice still shows the intent; nothing else to do without a clipboard */
    }
    toast({ title: t('تم نسخ الرسالة') });
  };

  const title = many
    ? t('رسالة واتساب جماعية — {length} عضو', { length: members.length })
    : t('رسالة واتساب إلى {v0}', { v0: members[0]?.fullName ?? '' });
  const running = !!progress?.running;

  return (
    <Dialog open={open} onOpenChange={(o) => !running && onOpenChange(o)}>
      <DialogContent className="max-w-5xl sm:max-w-5xl" data-testid="composer">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <MessageCircle className="size-5 text-emerald-500" />
            {title}
          </DialogTitle>
          <DialogDescription className="sr-only">{title}</DialogDescription>
        </DialogHeader>

        {queue ? (
          <ManualQueue
            members={members}
            states={states}
            validIdx={validIdx}
            qpos={qpos}
            fill={fill}
            onPick={(p) => setQpos(p)}
            onOpenNext={() => void openAndNext()}
            onSkip={skip}
            onBack={() => setQueue(false)}
            onClose={() => onOpenChange(false)}
          />
        ) : (
          <div className="grid gap-5 lg:grid-cols-[minmax(0,1.15fr)_minmax(0,1fr)]">
            <div className="min-w-0 space-y-4">
              <OptionTabs
                value={tab}
                onChange={setTab}
                options={[
                  { value: 'templates', label: t('القوالب') },
                  { value: 'generator', label: t('مولّد البرامج') },
                ]}
              />
              {tab === 'templates' ? (
                <div className="space-y-3">
                  <Input value={search} onChange={(e) => setSearch(e.target.value)} placeholder={t('ابحث في القوالب...')} aria-label={t('ابحث في القوالب...')} />
                  <div className="flex flex-wrap gap-1.5" data-testid="category-chips">
                    {usedCategories.map((k) => (
                      <button
                        key={k}
                        type="button"
                        data-category={k}
                        aria-pressed={!search.trim() && category === k}
                        onClick={() => {
                          setCategory(k);
                          setSearch('');
                        }}
                        className={cn(
                          'rounded-full border px-2.5 py-1 text-xs transition-colors',
                          !search.trim() && category === k ? 'border-primary bg-primary/15 text-primary' : 'hover:bg-accent',
                        )}
                      >
                        {categoryEmoji(k)} {categoryLabel(k)}
                      </button>
                    ))}
                  </div>
                  <div className="max-h-56 space-y-1.5 overflow-y-auto pe-1" data-testid="template-list">
                    {shownTemplates.length === 0 ? (
                      <p className="py-6 text-center text-sm text-muted-foreground">{t('لا توجد قوالب')}</p>
                    ) : (
                      shownTemplates.map((x) => (
                        <button
                          key={x.id}
                          type="button"
                          onClick={() => {
                            setText(x.body);
                            setChosenTitle(x.title);
                          }}
                          className={cn(
                            'block w-full rounded-lg border p-2.5 text-start transition-colors hover:border-primary/40',
                            chosenTitle === x.title && text === x.body && 'border-primary bg-primary/5',
                          )}
                        >
                          <div className="text-sm font-semibold">
                            {categoryEmoji(x.category)} {x.title}
                          </div>
                          <div className="line-clamp-2 whitespace-pre-line text-xs text-muted-foreground">{x.body}</div>
                        </button>
                      ))
                    )}
                  </div>
                </div>
              ) : (
                <Generator
                  value={gen}
                  onChange={setGen}
                  onGenerate={() => {
                    setText(quickProgramText(gen));
                    setChosenTitle(t('برنامج مخصص'));
                  }}
                />
              )}

              <div className="space-y-2">
                <textarea
                  value={text}
                  onChange={(e) => setText(e.target.value)}
                  rows={8}
                  aria-label={t('الرسالة')}
                  data-testid="composer-text"
                  className={cn(inputClass, 'h-auto min-h-40 py-2 leading-relaxed')}
                />
                <div className="flex items-center justify-between gap-2 text-xs text-muted-foreground">
                  <span className="num">{t('{length} حرف', { length: text.length })}</span>
                  {canSave && (
                    <Button variant="outline" size="sm" disabled={blank} onClick={() => setNaming(chosenTitle || t('قالب جديد'))}>
                      <Save className="size-3.5" />
                      {t('حفظ كقالب')}
                    </Button>
                  )}
                </div>
                <div className="flex flex-wrap gap-1.5">
                  {placeholderChips().map((c) => (
                    <button
                      key={c.key}
                      type="button"
                      data-placeholder={c.key}
                      onClick={() => setText((s) => s + `{${c.key}}`)}
                      className="rounded-md bg-muted px-2 py-0.5 text-[11px] text-muted-foreground transition-colors hover:bg-accent hover:text-foreground"
                    >
                      + {c.label}
                    </button>
                  ))}
                </div>
              </div>
            </div>

            <div className="min-w-0 space-y-3">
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
                        <Button variant="ghost" size="icon-sm" aria-label={t('السابق')} disabled={previewIdx <= 0} onClick={() => setPreview(Math.max(0, previewIdx - 1))}>
                          <ChevronRight className="size-4 rtl:rotate-0 ltr:rotate-180" />
                        </Button>
                        <span className="num text-xs" data-testid="preview-pos">
                          {previewIdx + 1}/{members.length}
                        </span>
                        <Button
                          variant="ghost"
                          size="icon-sm"
                          aria-label={t('التالي')}
                          disabled={previewIdx >= members.length - 1}
                          onClick={() => setPreview(Math.min(members.length - 1, previewIdx + 1))}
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
                        <span data-testid="valid-count">{t('{length} رقم صالح', { length: validIdx.length })}</span>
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

              {cloud ? (
                <div className="space-y-2">
                  <Button className="w-full" disabled={blank || validIdx.length === 0 || running} onClick={() => void runCloud()} data-testid="composer-cloud">
                    <Sparkles className="size-4" />
                    {running
                      ? t('بيبعت… {v0}/{total}', { v0: (progress?.done ?? 0) + (progress?.failed ?? 0), total: progress?.total ?? 0 })
                      : t('ابعت تلقائي لـ {length}', { length: validIdx.length })}
                  </Button>
                  {progress && (
                    <div className="h-1.5 overflow-hidden rounded-full bg-muted">
                      <div
                        className="h-full bg-emerald-500 transition-[width]"
                        style={{ width: `${progress.total ? Math.round(((progress.done + progress.failed) / progress.total) * 100) : 0}%` }}
                      />
                    </div>
                  )}
                </div>
              ) : many ? (
                <Button
                  className="w-full"
                  disabled={blank || validIdx.length === 0}
                  onClick={() => {
                    setQpos(0);
                    setQueue(true);
                  }}
                  data-testid="composer-start"
                >
                  <Send className="size-4" />
                  {t('ابدأ الإرسال لـ')} <span className="num">{validIdx.length}</span> {t('عضو', { n: validIdx.length })}
                </Button>
              ) : (
                <Button className="w-full" disabled={blank || validIdx.length === 0} onClick={() => void sendOne()} data-testid="composer-open">
                  <MessageCircle className="size-4" />
                  {t('فتح واتساب وإرسال')}
                </Button>
              )}
              {!many && members[0] && states[0] === 'invalid' && <p className="text-center text-xs text-red-400">{t('رقم خطأ')}</p>}
            </div>
          </div>
        )}
        {naming !== null && <NameDialog initial={naming} onCancel={() => setNaming(null)} onSave={(n) => void saveTemplate(n)} />}
      </DialogContent>
    </Dialog>
  );
}

function NameDialog({ initial, onCancel, onSave }: { initial: string; onCancel: () => void; onSave: (name: string) => void }) {
  const [name, setName] = useState(initial);
  return (
    <Dialog open onOpenChange={(o) => !o && onCancel()}>
      <DialogContent className="max-w-sm">
        <DialogHeader>
          <DialogTitle>{t('اسم القالب الجديد')}</DialogTitle>
          <DialogDescription className="sr-only">{t('اسم القالب الجديد')}</DialogDescription>
        </DialogHeader>
        <form
          className="space-y-3"
          noValidate
          onSubmit={(e) => {
            e.preventDefault();
            onSave(name);
          }}
        >
          <Input autoFocus value={name} onChange={(e) => setName(e.target.value)} aria-label={t('اسم القالب الجديد')} />
          <div className="flex justify-end gap-2">
            <Button variant="ghost" onClick={onCancel}>
              {t('إلغاء')}
            </Button>
            <Button type="submit">{t('حفظ')}</Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}

function Generator({ value, onChange, onGenerate }: { value: QuickInputs; onChange: (v: QuickInputs) => void; onGenerate: () => void }) {
  const set = <K extends keyof QuickInputs>(k: K, v: QuickInputs[K]) => onChange({ ...value, [k]: v });
  const field = 'space-y-1 text-xs font-medium text-muted-foreground';
  return (
    <div className="space-y-3 rounded-xl border bg-card/60 p-3" data-testid="generator">
      <div className="grid grid-cols-2 gap-3">
        <label className={field}>
          {t('الهدف')}
          <select className={inputClass} value={value.goal} name="goal" onChange={(e) => set('goal', e.target.value as QuickGoal)}>
            {QUICK_GOALS.map(([k, l]) => (
              <option key={k} value={k}>
                {t(l)}
              </option>
            ))}
          </select>
        </label>
        <label className={field}>
          {t('المستوى')}
          <select className={inputClass} value={value.level} name="level" onChange={(e) => set('level', e.target.value as QuickLevel)}>
            {QUICK_LEVELS.map(([k, l]) => (
              <option key={k} value={k}>
                {t(l)}
              </option>
            ))}
          </select>
        </label>
        <label className={field}>
          {t('أيام التمرين')}
          <select className={inputClass} value={value.days} name="days" onChange={(e) => set('days', Number(e.target.value) as QuickInputs['days'])}>
            {[3, 4, 5, 6].map((d) => (
              <option key={d} value={d}>
                {d}
              </option>
            ))}
          </select>
        </label>
        <label className={field}>
          {t('الوزن (كجم)')}
          <Input
            type="number"
            name="weight"
            inputMode="decimal"
            value={value.weight ?? ''}
            onChange={(e) => set('weight', e.target.value === '' ? null : Number(e.target.value))}
          />
        </label>
      </div>
      <div className="flex flex-wrap gap-4 text-sm">
        {(
          [
            ['workout', 'برنامج التمرين'],
            ['diet', 'النظام الغذائي والسعرات'],
            ['tips', 'نصايح'],
          ] as const
        ).map(([k, l]) => (
          <label key={k} className="flex items-center gap-2">
            <Switch checked={value[k]} onCheckedChange={(c) => set(k, c)} name={k} />
            {t(l)}
          </label>
        ))}
      </div>
      <Button variant="secondary" className="w-full" onClick={onGenerate}>
        <Wand2 className="size-4" />
        {t('توليد البرنامج')}
      </Button>
    </div>
  );
}

const ROW = 52;

function ManualQueue(p: {
  members: Member[];
  states: SendState[];
  validIdx: number[];
  qpos: number;
  fill: (m: Member) => string;
  onPick: (validPos: number) => void;
  onOpenNext: () => void;
  onSkip: () => void;
  onBack: () => void;
  onClose: () => void;
}) {
  const { members, states, validIdx, qpos } = p;
  const doneCount = validIdx.filter((i) => states[i] === 'sent' || states[i] === 'skipped').length;
  const sentCount = validIdx.filter((i) => states[i] === 'sent').length;
  const pct = validIdx.length ? Math.round((doneCount / validIdx.length) * 100) : 0;
  const current = validIdx[qpos];
  const m = current === undefined ? undefined : members[current];
  const listRef = useRef<HTMLDivElement>(null);
  const posOf = useMemo(() => new Map(validIdx.map((i, k) => [i, k])), [validIdx]);
  // Tens of thousands of members: only the rows in view are drawn.
  const virt = useVirtualizer({ count: members.length, getScrollElement: () => listRef.current, estimateSize: () => ROW, overscan: 8 });

  return (
    <div className="grid gap-5 lg:grid-cols-[minmax(0,1.4fr)_minmax(0,1fr)]" data-testid="queue">
      <div className="min-w-0 space-y-4">
        <div>
          <div className="mb-1.5 flex justify-between text-sm">
            <span data-testid="queue-progress">{t('تم {doneCount} من {length}', { doneCount, length: validIdx.length })}</span>
            <span className="num font-bold text-primary">{pct}%</span>
          </div>
          <div className="h-2 overflow-hidden rounded-full bg-muted">
            <div className="h-full bg-emerald-500 transition-[width]" style={{ width: `${pct}%` }} />
          </div>
        </div>
        {m ? (
          <div className="space-y-3 rounded-xl border bg-card p-4" data-testid="queue-current">
            <div className="flex items-center gap-3">
              <MemberAvatar name={m.fullName} photo={m.photo} size={52} />
              <div className="min-w-0">
                <div className="truncate text-lg font-bold">{m.fullName}</div>
                <div dir="ltr" className="num text-start text-sm text-muted-foreground">
                  {m.phoneNumber}
                </div>
              </div>
            </div>
            <div className="max-h-60 overflow-y-auto whitespace-pre-wrap rounded-lg bg-emerald-500/10 p-3 text-sm leading-relaxed">{p.fill(m)}</div>
            <div className="flex gap-2">
              <Button className="flex-1" onClick={p.onOpenNext} data-testid="queue-open">
                <MessageCircle className="size-4" />
                {t('افتح المحادثة ← التالي')}
              </Button>
              <Button variant="outline" onClick={p.onSkip} data-testid="queue-skip">
                <SkipForward className="size-4" />
                {t('تخطي')}
              </Button>
            </div>
            <p className="text-xs text-muted-foreground">{t('بعد ما تتفتح المحادثة اضغط إرسال في واتساب، ثم ارجع هنا للعضو التالي.')}</p>
          </div>
        ) : (
          <div className="flex flex-col items-center gap-2 rounded-xl border bg-card p-8 text-center" data-testid="queue-finished">
            <p className="text-lg font-bold">{t('تم الانتهاء من القائمة 🎉')}</p>
            <p className="text-sm text-muted-foreground">{t('تم فتح {sentCount} محادثة', { sentCount })}</p>
            <Button onClick={p.onClose}>{t('إغلاق')}</Button>
          </div>
        )}
        <Button variant="ghost" size="sm" onClick={p.onBack}>
          {t('رجوع لتعديل الرسالة')}
        </Button>
      </div>
      <div ref={listRef} className="max-h-[60vh] min-h-48 overflow-y-auto rounded-xl border" data-testid="queue-list">
        <div style={{ height: virt.getTotalSize(), position: 'relative' }}>
          {virt.getVirtualItems().map((row) => {
            const i = row.index;
            const mm = members[i];
            const s = states[i];
            const isCurrent = i === current;
            const chip =
              s === 'sent'
                ? [t('تم'), 'chip-success']
                : s === 'skipped'
                  ? [t('تخطي'), 'chip-warning']
                  : s === 'invalid'
                    ? [t('رقم خطأ'), 'chip-danger']
                    : isCurrent
                      ? [t('الحالي'), 'chip-info']
                      : null;
            return (
              <button
                key={row.key}
                type="button"
                disabled={s === 'invalid'}
                data-member={mm.id}
                data-state={s}
                onClick={() => {
                  const k = posOf.get(i);
                  if (k !== undefined) p.onPick(k);
                }}
                className={cn(
                  'absolute inset-x-0 flex items-center gap-2 border-b px-3 text-start transition-colors hover:bg-accent disabled:opacity-50',
                  isCurrent && 'bg-primary/10',
                )}
                style={{ top: row.start, height: ROW }}
              >
                <MemberAvatar name={mm.fullName} photo={mm.photo} size={30} />
                <span className="min-w-0 flex-1 truncate text-sm">{mm.fullName}</span>
                {chip && <span className={cn('chip shrink-0 text-[11px]', chip[1])}>{chip[0]}</span>}
              </button>
            );
          })}
        </div>
      </div>
    </div>
  );
}
