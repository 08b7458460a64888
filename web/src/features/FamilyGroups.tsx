// Family groups of the members screen: members who subscribe together under
// one fixed discount, applied by the renewal dialog.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { ArrowRight, Pencil, Plus, Search, Trash2, UsersRound, X } from 'lucide-react';
import { t } from '../i18n';
import { call } from '../lib/command';
import { fmtMoney } from '../lib/format';
import { useData } from '../frame/data';
import type { OpenProps } from '../frame/mounts';
import { EmptyState } from '../components/EmptyState';
import { MemberAvatar } from '../components/MemberAvatar';
import { NumberInput } from '../components/form';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import type { ReplyOf } from '../lib/contract';
import { searchMembers } from './logic';
import { fail, Field } from './shared';

type Family = ReplyOf<'get_families'>[number];

interface Draft {
  id: string | null;
  name: string;
  discountPct: string;
  memberIds: string[];
}

export function FamilyGroupsDialog({ open, onOpenChange }: OpenProps) {
  const { members, membersById, reloadMembers } = useData();
  const [families, setFamilies] = useState<Family[]>([]);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [q, setQ] = useState('');
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    try {
      setFamilies(await call('get_families'));
    } catch {
      setFamilies([]);
    }
  }, []);
  useEffect(() => {
    if (open) void load();
  }, [open, load]);

  const chosen = useMemo(() => new Set(draft?.memberIds ?? []), [draft]);
  const hits = useMemo(() => searchMembers(members, q, chosen), [members, q, chosen]);

  const save = async () => {
    if (!draft) return;
    setBusy(true);
    const pct = Math.max(0, Math.min(90, Number(draft.discountPct) || 0));
    try {
      await call('save_family', { id: draft.id, name: draft.name, discountPct: pct, memberIds: draft.memberIds });
      toast({
        title: t('اتحفظت العيلة ✅'),
        description: pct !== 0 ? t('خصم {discountPct}% هيتطبّق لوحده في التجديد', { discountPct: pct }) : undefined,
      });
      setDraft(null);
      await Promise.all([load(), reloadMembers()]);
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  };

  const remove = async (id: string) => {
    try {
      await call('delete_family', { id });
    } catch (e) {
      fail(e);
    }
    await Promise.all([load(), reloadMembers()]);
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-2xl">
        <DialogHeader>
          <DialogTitle>{t('الاشتراكات العائلية')}</DialogTitle>
          <DialogDescription>{t('اجمع أفراد العيلة أو الأصحاب في مجموعة بخصم ثابت — الخصم بيتطبق لوحده لما أي حد فيهم يجدد')}</DialogDescription>
        </DialogHeader>
        {draft ? (
          <div className="space-y-3" data-testid="family-editor">
            <div className="grid grid-cols-[1fr_8rem] gap-3">
              <Field label={t('اسم المجموعة')}>
                <Input value={draft.name} placeholder={t('مثلاً: عيلة المصري')} onChange={(e) => setDraft({ ...draft, name: e.target.value })} />
              </Field>
              <Field label={t('الخصم %')}>
                <NumberInput value={draft.discountPct} onValueChange={(v) => setDraft({ ...draft, discountPct: v })} />
              </Field>
            </div>
            <div>
              <div className="mb-1.5 text-sm font-medium">{t('الأفراد ({length})', { length: draft.memberIds.length })}</div>
              <div className="flex flex-wrap gap-1.5">
                {draft.memberIds.map((id) => (
                  <span key={id} className="inline-flex items-center gap-1 rounded-full bg-primary/12 py-0.5 ps-2.5 pe-1 text-xs font-medium">
                    {membersById.get(id)?.fullName ?? id}
                    <button
                      type="button"
                      aria-label={t('شيل')}
                      className="rounded-full p-0.5 hover:bg-background/60"
                      onClick={() => setDraft({ ...draft, memberIds: draft.memberIds.filter((x) => x !== id) })}
                    >
                      <X className="size-3" />
                    </button>
                  </span>
                ))}
              </div>
            </div>
            <div className="relative">
              <Search className="pointer-events-none absolute start-3 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
              <Input className="ps-9" value={q} placeholder={t('ضيف عضو بالاسم أو الموبايل')} aria-label={t('ضيف عضو بالاسم أو الموبايل')} onChange={(e) => setQ(e.target.value)} />
            </div>
            {hits.length > 0 && (
              <ul className="divide-y divide-border overflow-hidden rounded-xl border border-border" role="listbox">
                {hits.map((m) => (
                  <li key={m.id}>
                    <button
                      type="button"
                      role="option"
                      aria-selected={false}
                      className="flex w-full items-center gap-3 px-3 py-2 text-start hover:bg-muted"
                      onClick={() => {
                        setDraft({ ...draft, memberIds: [...draft.memberIds, m.id] });
                        setQ('');
                      }}
                    >
                      <MemberAvatar name={m.fullName} photo={m.photo} size={28} />
                      <span className="min-w-0 flex-1 truncate text-sm">{m.fullName}</span>
                      <span className="num text-xs text-muted-foreground" dir="ltr">{m.phoneNumber}</span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
            <div className="flex justify-end gap-2 pt-2">
              <Button variant="outline" onClick={() => setDraft(null)}>
                <ArrowRight className="size-4 ltr:rotate-180" /> {t('رجوع')}
              </Button>
              <Button onClick={() => void save()} disabled={busy || !draft.name.trim() || draft.memberIds.length < 2}>
                {t('حفظ')}
              </Button>
            </div>
          </div>
        ) : (
          <div className="space-y-3">
            <Button onClick={() => setDraft({ id: null, name: '', discountPct: '10', memberIds: [] })}>
              <Plus className="size-4" /> {t('مجموعة جديدة')}
            </Button>
            {families.length === 0 ? (
              <EmptyState icon={UsersRound} title={t('لسه مفيش مجموعات')} description={t('اعمل مجموعة لأي عيلة أو أصحاب بيشتركوا مع بعض')} />
            ) : (
              <ul className="max-h-[55vh] space-y-2 overflow-y-auto" data-testid="family-list">
                {families.map((f) => {
                  const debt = f.members.reduce((s, m) => s + m.remaining, 0);
                  return (
                    <li key={f.id} className="rounded-xl border border-border p-3" data-family={f.name}>
                      <div className="flex flex-wrap items-center gap-2">
                        <span className="font-semibold">{f.name}</span>
                        {f.discountPct > 0 && (
                          <span className="rounded-full bg-emerald-500/15 px-2 py-0.5 text-[11px] font-semibold text-emerald-400">
                            {t('خصم {discountPct}%', { discountPct: f.discountPct })}
                          </span>
                        )}
                        {debt > 0 && (
                          <span className="rounded-full bg-red-500/15 px-2 py-0.5 text-[11px] font-semibold text-red-400">
                            {t('عليهم {debt}', { debt: fmtMoney(debt) })}
                          </span>
                        )}
                        <span className="ms-auto flex gap-1">
                          <Button
                            size="sm"
                            variant="ghost"
                            onClick={() => setDraft({ id: f.id, name: f.name, discountPct: String(f.discountPct), memberIds: f.members.map((m) => m.id) })}
                          >
                            <Pencil className="size-3.5" /> {t('تعديل')}
                          </Button>
                          <Button size="icon-sm" variant="ghost" aria-label={t('حذف')} onClick={() => void remove(f.id)}>
                            <Trash2 className="size-4 text-red-400" />
                          </Button>
                        </span>
                      </div>
                      <div className="mt-2 flex flex-wrap gap-1.5">
                        {f.members.map((m) => (
                          <span key={m.id} className="rounded-full bg-muted px-2 py-0.5 text-[11px]">
                            {t('{name} • حتى {endDate}', { name: m.name, endDate: m.endDate })}
                          </span>
                        ))}
                      </div>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}

export default FamilyGroupsDialog;
