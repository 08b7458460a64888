// The one dialog through which staff write and send WhatsApp messages to one
// member or many: templates or a quick program, placeholder chips, a preview
// per member, then chats opened one by one, or a Cloud run.
import { useEffect, useMemo, useRef, useState } from 'react';
import { MessageCircle, Save, Send, Sparkles } from 'lucide-react';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { inputClass } from '../components/ui/input';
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
import { ManualQueue, type SendState } from './ManualQueue';
import { MessagePreview } from './MessagePreview';
import { quickProgramText, type QuickGoal, type QuickInputs } from './programText';
import { QuickProgramGenerator } from './QuickProgramGenerator';
import { TemplateNameDialog } from './TemplateNameDialog';
import { TemplatePicker } from './TemplatePicker';
import { fillForMember, isCloudMode, isValidPhone, logSent, openChat, placeholderChips, sendBulk } from './whatsapp';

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
                <TemplatePicker
                  templates={templates}
                  search={search}
                  onSearch={setSearch}
                  category={category}
                  onCategory={setCategory}
                  chosenTitle={chosenTitle}
                  text={text}
                  onChoose={(x) => {
                    setText(x.body);
                    setChosenTitle(x.title);
                  }}
                />
              ) : (
                <QuickProgramGenerator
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
              <MessagePreview
                previewMember={previewMember}
                previewIdx={previewIdx}
                count={members.length}
                many={many}
                onPreview={setPreview}
                previewText={previewText}
                validCount={validIdx.length}
                invalidCount={invalidCount}
              />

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
        {naming !== null && <TemplateNameDialog initial={naming} onCancel={() => setNaming(null)} onSave={(n) => void saveTemplate(n)} />}
      </DialogContent>
    </Dialog>
  );
}
