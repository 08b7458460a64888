// Where reception finds and works on members: audience tabs with counts,
// search and filters, a sorted table 20 rows a page, row actions, bulk WhatsApp
// and the spreadsheet export. Works on the shared member list, reloaded after
// every change.
import { memo, type ReactNode, useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { useSearchParams } from 'react-router-dom';
import {
  ChevronLeft,
  ChevronRight,
  FileSpreadsheet,
  Gift,
  MessageCircle,
  MoreVertical,
  Pencil,
  RefreshCw,
  Snowflake,
  Trash2,
  Upload,
  UserPlus,
  Users,
  UsersRound,
  Wallet,
  X,
  Ban,
  UserRound,
} from 'lucide-react';
import { getLang, t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { fmtDate, fmtMoney, fmtRelative, todayStr } from '../lib/format';
import { exportToExcel, type ExportColumn } from '../lib/exportSheet';
import { atRiskDaysOf, isMemberActive } from '../lib/members';
import type { Member } from '../lib/types';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { MOUNTS, type MemberPrefill } from '../frame/mounts';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { EmptyState } from '../components/EmptyState';
import { MemberAvatar } from '../components/MemberAvatar';
import { OptionTabs } from '../components/OptionTabs';
import { PageHeader } from '../components/PageHeader';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Input } from '../components/ui/input';
import { Menu, MenuContent, MenuItem, MenuSeparator, MenuTrigger } from '../components/ui/menu';
import { Tip } from '../components/ui/tooltip';
import { commitment as commitmentChip, memberStatus as statusChip, segments, SEGMENT_KEYS } from '../lib/members';
import { nameCollator } from '../lib/memberList';

const segmentCategory = (key: string) => segments().find((s) => s.key === key)?.category ?? 'motivation';
import MemberForm from './MemberForm';
import { FreezeDialog, PaymentDialog, RenewDialog } from './MemberDialogs';
import { MemberProfile } from './MemberProfile';
import { SpacerRow, useRowWindow } from './rowWindow';
import { filterMembers, pageOf, PAGE_SIZE, segmentCounts, type SortKey, validWaNumber } from './listLogic';

type Open =
  | { kind: 'form'; member: Member | null; prefill: MemberPrefill | null }
  | { kind: 'renew' | 'payment' | 'freeze'; member: Member }
  | { kind: 'composer'; members: Member[]; category: string; text?: string; title?: string }
  | { kind: 'import' | 'families' | 'referral' }
  | null;

const selectClass = 'h-10 rounded-lg border border-input bg-background px-3 text-sm';

const SORTS: ReadonlyArray<readonly [SortKey, string]> = [
  ['newest', 'الأحدث تسجيلًا'],
  ['ending', 'الأقرب انتهاءً'],
  ['debt', 'الأعلى مديونية'],
  ['visits', 'الأكثر حضورًا'],
  ['name', 'الاسم'],
];

/**
 * A row's action buttons. Their tooltips and menu are Radix roots, most of what a row costs
 * to draw, and a page of rows is drawn before anyone points at one: the row draws the plain
 * buttons, and the first pointer or focus that comes to them puts the tooltips and the menu
 * in their place at once (before the press that follows lands), the focused one kept focused.
 */
function RowActions({ wa, renew, menu }: { wa: (() => void) | null; renew: (() => void) | null; menu: () => ReactNode }) {
  const [live, setLive] = useState<null | { menuOpen: boolean }>(null);
  const cell = useRef<HTMLTableCellElement>(null);
  const wake = (menuOpen = false) => {
    if (live) return;
    const focused = (document.activeElement as HTMLElement | null)?.dataset.action;
    flushSync(() => setLive({ menuOpen }));
    if (focused) cell.current?.querySelector<HTMLElement>(`[data-action=${focused}]`)?.focus();
  };
  const tip = (label: string, button: ReactNode) => (live ? <Tip label={label}>{button}</Tip> : button);
  const more = (
    <Button variant="ghost" size="icon-sm" aria-label={t('إجراءات')} data-action="more" onClick={live ? undefined : () => wake(true)}>
      <MoreVertical className="size-4" aria-hidden />
    </Button>
  );
  return (
    <td ref={cell} className="px-3 py-2.5" onPointerOver={() => wake()} onFocus={() => wake()}>
      <div className="flex items-center justify-end gap-1">
        {wa &&
          tip(
            t('رسالة واتساب'),
            <Button variant="ghost" size="icon-sm" aria-label={t('رسالة واتساب')} data-action="wa" className="text-[#25D366]" onClick={wa}>
              <MessageCircle className="size-4" aria-hidden />
            </Button>,
          )}
        {renew &&
          tip(
            t('تجديد'),
            <Button variant="ghost" size="icon-sm" aria-label={t('تجديد')} data-action="renew" onClick={renew}>
              <RefreshCw className="size-4" aria-hidden />
            </Button>,
          )}
        {live ? (
          <Menu defaultOpen={live.menuOpen}>
            <MenuTrigger asChild>{more}</MenuTrigger>
            <MenuContent align="end">{menu()}</MenuContent>
          </Menu>
        ) : (
          more
        )}
      </div>
    </td>
  );
}

interface RowActs {
  toggle: (id: string) => void;
  profile: (m: Member) => void;
  whatsapp: (m: Member) => void;
  open: (o: Open) => void;
  remove: (m: Member) => void;
}

interface RowProps {
  m: Member;
  index: number;
  selected: boolean;
  pkg: string | undefined;
  canWa: boolean;
  canEdit: boolean;
  canDelete: boolean;
  act: RowActs;
  measure: ((el: HTMLTableRowElement | null) => void) | undefined;
}

// A row is drawn again only when its own member, place or selection changes: the page
// redraws for its head (a search, a tab, the window's margin) without walking its rows.
const MemberRow = memo(function MemberRow({ m, index, selected, pkg, canWa, canEdit, canDelete, act, measure }: RowProps) {
  const status = statusChip(m);
  const commit = commitmentChip(m);
  return (
    <tr ref={measure} data-index={index} aria-rowindex={index + 2} data-member={m.id} className="border-t hover:bg-muted/30">
      <td className="px-3 py-2.5 text-center">
        <input type="checkbox" aria-label={t('تحديد {fullName}', { fullName: m.fullName })} checked={selected} onChange={() => act.toggle(m.id)} />
      </td>
      <td className="px-3 py-2.5">
        <button type="button" className="flex items-center gap-2.5 text-start" onClick={() => act.profile(m)}>
          <MemberAvatar name={m.fullName} photo={m.photo} size={38} />
          <span className="min-w-0">
            <span className="flex items-center gap-1 font-semibold hover:text-primary">
              <bdi>{m.fullName}</bdi>
              {m.blocked === 1 && <Ban className="size-3.5 text-destructive" aria-label={t('ممنوع')} />}
            </span>
            <span className="num block text-xs text-muted-foreground" dir="ltr">
              {m.phoneNumber}
              {m.qrCode ? ` • ${m.qrCode}` : ''}
            </span>
          </span>
        </button>
      </td>
      <td className="px-3 py-2.5">
        <span className="block"><bdi>{pkg ?? t('مخصص')}</bdi></span>
        <span className="num block text-xs text-muted-foreground">{fmtMoney(m.subscriptionPrice)}</span>
      </td>
      <td className="px-3 py-2.5">
        <span className={status.cls}>{status.label}</span>
        <span className="mt-1 block text-xs text-muted-foreground">{t('حتى {subscriptionEndDate}', { subscriptionEndDate: fmtDate(m.subscriptionEndDate) })}</span>
      </td>
      <td className="px-3 py-2.5">
        <span className={commit.cls}>{commit.label}</span>
        <span className="mt-1 block text-xs text-muted-foreground">
          {fmtRelative(m.lastVisit)} • <span className="num">{m.visits30d ?? 0}</span> {t('زيارة/شهر', { n: m.visits30d ?? 0 })}
        </span>
      </td>
      <td className="px-3 py-2.5">
        {m.remainingAmount > 0 ? (
          <span className="chip-danger">{t('متبقي {remainingAmount}', { remainingAmount: fmtMoney(m.remainingAmount) })}</span>
        ) : (
          <span className="chip-success">{t('خالص')}</span>
        )}
      </td>
      <RowActions
        wa={canWa ? () => act.whatsapp(m) : null}
        renew={canEdit ? () => act.open({ kind: 'renew', member: m }) : null}
        menu={() => (
          <>
            <MenuItem onSelect={() => act.profile(m)}>
              <UserRound aria-hidden />
              {t('الملف الكامل')}
            </MenuItem>
            {canEdit && m.remainingAmount > 0 && (
              <MenuItem onSelect={() => act.open({ kind: 'payment', member: m })}>
                <Wallet aria-hidden />
                {t('تحصيل المتبقي')}
              </MenuItem>
            )}
            {canEdit && status.days >= 0 && (
              <MenuItem onSelect={() => act.open({ kind: 'freeze', member: m })}>
                <Snowflake aria-hidden />
                {t('تجميد الاشتراك')}
              </MenuItem>
            )}
            {canEdit && (
              <MenuItem onSelect={() => act.open({ kind: 'form', member: m, prefill: null })}>
                <Pencil aria-hidden />
                {t('تعديل البيانات')}
              </MenuItem>
            )}
            {canDelete && (
              <>
                <MenuSeparator />
                <MenuItem className="text-destructive" onSelect={() => act.remove(m)}>
                  <Trash2 aria-hidden />
                  {t('حذف')}
                </MenuItem>
              </>
            )}
          </>
        )}
      />
    </tr>
  );
});

export default function MembersPage() {
  const { hasPermission } = useAuth();
  const { members, packages, packagesById, membersById, settings, reloadMembers } = useData();
  const [params, setParams] = useSearchParams();
  const rawTab = params.get('audience') ?? 'all';
  const tab = (SEGMENT_KEYS as readonly string[]).includes(rawTab) ? rawTab : 'all';
  const due = tab === 'expiring' && params.get('due') === 'today';
  const [search, setSearch] = useState('');
  const [pkgFilter, setPkgFilter] = useState('all');
  const [gender, setGender] = useState('all');
  const [sort, setSort] = useState<SortKey | null>(null);
  const [page, setPage] = useState(1);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [open, setOpen] = useState<Open>(null);
  // The profile stays open beneath the dialogs it asks for (renewal, composer, form…).
  const [profile, setProfile] = useState<Member | null>(null);
  const [toDelete, setToDelete] = useState<Member | null>(null);
  const canWa = hasPermission('messages', 'create') && !!MOUNTS.WhatsAppComposer;
  const canEdit = hasPermission('members', 'edit');
  const canDelete = hasPermission('members', 'delete');
  // The rows' actions, the same object at every redraw so that a row's own props decide its redraw.
  const act = useMemo<RowActs>(
    () => ({
      toggle: (id) =>
        setSelected((s) => {
          const n = new Set(s);
          if (n.has(id)) n.delete(id);
          else n.add(id);
          return n;
        }),
      profile: setProfile,
      whatsapp: (m) => {
        const days = statusChip(m).days;
        const category = days < 0 ? 'expired' : days <= 7 ? 'renewal' : m.remainingAmount > 0 ? 'debt' : '';
        setOpen({ kind: 'composer', members: [m], category });
      },
      open: setOpen,
      remove: setToDelete,
    }),
    [],
  );
  const atRisk = atRiskDaysOf(settings);
  const scoped = tab === 'expiring' || tab === 'recently_expired';

  // Address parameters: a new-member link and a member link are used once and removed.
  useEffect(() => {
    const next = new URLSearchParams(params);
    let changed = false;
    if (params.get('new') && hasPermission('members', 'create')) {
      const lead = params.get('lead');
      setOpen({
        kind: 'form',
        member: null,
        prefill: lead ? { leadId: lead, fullName: params.get('name') ?? '', phone: params.get('phone') ?? '', notes: params.get('note') ?? '' } : null,
      });
      for (const k of ['new', 'lead', 'name', 'phone', 'note']) next.delete(k);
      changed = true;
    }
    const id = params.get('member');
    if (id && membersById.has(id)) {
      setProfile(membersById.get(id)!);
      next.delete('member');
      changed = true;
    }
    if (changed) setParams(next, { replace: true });
  }, [params, membersById, hasPermission, setParams]);

  const counts = useMemo(() => segmentCounts(members, atRisk), [members, atRisk]);
  const packageOptions = useMemo(() => {
    const c = nameCollator(getLang());
    return [...packages].sort((a, b) => c.compare(a.name, b.name));
  }, [packages]);

  const chosenSort: SortKey = sort ?? (scoped ? 'ending' : 'newest');
  const result = useMemo(
    () => filterMembers(members, { tab, due, today: todayStr(), pkg: pkgFilter, gender, search, sort: chosenSort, atRisk, lang: getLang() }),
    [members, tab, due, pkgFilter, gender, search, chosenSort, atRisk],
  );
  useEffect(() => setPage(1), [search, tab, due, pkgFilter, gender, chosenSort]);
  useEffect(() => setSelected((s) => (s.size === 0 ? s : new Set())), [tab, due]);
  const { rows, pages, first, last } = pageOf(result, page);
  const win = useRowWindow(rows);

  const chooseTab = (key: string) => {
    if (key === tab && !due) return;
    const next = new URLSearchParams(params);
    next.delete('due');
    if (key === 'all') next.delete('audience');
    else next.set('audience', key);
    setParams(next);
  };

  // Walked once per change of the list or the selection, not at every keystroke's redraw.
  const selectedMembers = useMemo(
    () => (selected.size === 0 ? [] : (scoped ? result : members).filter((m) => selected.has(m.id))),
    [scoped, result, members, selected],
  );
  const waTargets = useMemo(
    () => (scoped ? (selectedMembers.length > 0 ? selectedMembers : result).filter((m) => validWaNumber(m.phoneNumber)) : selectedMembers),
    [scoped, selectedMembers, result],
  );
  const invalid = scoped && selectedMembers.length === 0 ? result.length - waTargets.length : 0;
  const pageAll = rows.length > 0 && rows.every((m) => selected.has(m.id));
  const togglePage = () =>
    setSelected((s) => {
      const n = new Set(s);
      for (const m of rows) {
        if (pageAll) n.delete(m.id);
        else n.add(m.id);
      }
      return n;
    });

  const pkgName = (m: Member) => (m.packageId ? packagesById.get(m.packageId)?.name : undefined);

  const exportSheet = async () => {
    const cols: ExportColumn<Member>[] = [
      { header: t('الاسم'), value: (m) => m.fullName },
      { header: t('الموبايل'), value: (m) => m.phoneNumber },
      { header: t('النوع'), value: (m) => t(m.gender === 'male' ? 'ذكر' : 'أنثى') },
      { header: t('الباقة'), value: (m) => (m.packageId ? pkgName(m) ?? '' : t('مخصص')) },
      { header: t('من'), value: (m) => m.subscriptionStartDate, kind: 'date' },
      { header: t('إلى'), value: (m) => m.subscriptionEndDate, kind: 'date' },
      { header: t('الحالة'), value: (m) => statusChip(m).label },
      { header: t('السعر'), value: (m) => m.subscriptionPrice },
      { header: t('المدفوع'), value: (m) => m.paidAmount },
      { header: t('المتبقي'), value: (m) => m.remainingAmount },
      { header: t('زيارات 30 يوم'), value: (m) => m.visits30d ?? 0 },
      { header: t('الكود'), value: (m) => m.qrCode ?? '' },
    ];
    await exportToExcel(result, cols, t('الأعضاء-{v0}', { v0: new Date().toISOString().slice(0, 10) }), t('الأعضاء'));
  };

  const remove = async () => {
    const m = toDelete;
    if (!m) return;
    try {
      await call('delete_member', { id: m.id });
      toast({ title: t('تم حذف العضو') });
      setSelected((s) => {
        const n = new Set(s);
        n.delete(m.id);
        return n;
      });
      await reloadMembers();
    } catch (e) {
      toast({ title: t('تعذر الحذف'), description: errorMessage(e), variant: 'destructive' });
    }
  };

  const close = (o: boolean) => !o && setOpen(null);
  const Composer = MOUNTS.WhatsAppComposer;
  const Import = MOUNTS.MemberImportDialog;
  const Families = MOUNTS.FamilyGroupsDialog;
  const Referral = MOUNTS.ReferralProgramDialog;
  const activeCount = counts.active ?? 0;

  return (
    <div>
      <PageHeader
        icon={Users}
        title={t('الأعضاء')}
        description={t('{length} عضو مسجل • {v1} اشتراك نشط', { length: members.length, v1: activeCount })}
        actions={
          <>
            {hasPermission('reports', 'export') && (
              <Button variant="outline" onClick={() => void exportSheet()}>
                <FileSpreadsheet className="size-4" aria-hidden />
                Excel
              </Button>
            )}
            {Referral && (
              <Button variant="outline" onClick={() => setOpen({ kind: 'referral' })}>
                <Gift className="size-4" aria-hidden />
                {t('هات صاحبك')}
              </Button>
            )}
            {Families && (
              <Button variant="outline" onClick={() => setOpen({ kind: 'families' })}>
                <UsersRound className="size-4" aria-hidden />
                {t('العائلات')}
              </Button>
            )}
            {Import && hasPermission('members', 'create') && (
              <Button variant="outline" onClick={() => setOpen({ kind: 'import' })}>
                <Upload className="size-4" aria-hidden />
                {t('استيراد')}
              </Button>
            )}
            {hasPermission('members', 'create') && (
              <Button onClick={() => setOpen({ kind: 'form', member: null, prefill: null })}>
                <UserPlus className="size-4" aria-hidden />
                {t('عضو جديد')}
              </Button>
            )}
          </>
        }
      />
      <OptionTabs
        className="mb-4"
        value={tab}
        onChange={chooseTab}
        options={segments().map(({ key, label }) => ({ value: key, label, count: counts[key] }))}
      />
      <div className="mb-4 flex flex-wrap items-center gap-2">
        <Input
          name="memberSearch"
          className="min-w-56 flex-1"
          placeholder={t('ابحث بالاسم أو الموبايل أو الكود...')}
          aria-label={t('ابحث بالاسم أو الموبايل أو الكود...')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <select name="packageFilter" aria-label={t('الباقة')} className={selectClass} value={pkgFilter} onChange={(e) => setPkgFilter(e.target.value)}>
          <option value="all">{t('كل الباقات')}</option>
          <option value="none">{t('اشتراك مخصص')}</option>
          {packageOptions.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
        <select name="genderFilter" aria-label={t('النوع')} className={selectClass} value={gender} onChange={(e) => setGender(e.target.value)}>
          <option value="all">{t('الكل')}</option>
          <option value="male">{t('ذكور')}</option>
          <option value="female">{t('إناث')}</option>
        </select>
        <select name="sort" aria-label={t('ترتيب')} className={selectClass} value={chosenSort} onChange={(e) => setSort(e.target.value as SortKey)}>
          {SORTS.map(([key, label]) => (
            <option key={key} value={key}>
              {t(label)}
            </option>
          ))}
        </select>
        {due && (
          <span className="chip-danger inline-flex items-center gap-1">
            {t('ينتهي اليوم')}
            <button type="button" aria-label={t('إزالة فلتر ينتهي اليوم')} onClick={() => chooseTab('expiring')}>
              <X className="size-3.5" aria-hidden />
            </button>
          </span>
        )}
      </div>
      {(selected.size > 0 || (scoped && canWa && waTargets.length > 0)) && (
        <div className="mb-3 flex flex-wrap items-center gap-2 rounded-xl border bg-primary/5 px-3 py-2 text-sm" data-testid="selection-bar">
          {selected.size > 0 ? (
            <>
              <span>
                {t('تم تحديد')} <b className="num">{selected.size}</b> {t('عضو', { n: selected.size })}
              </span>
              {canWa && (
                <Button size="sm" disabled={scoped && waTargets.length === 0} onClick={() => setOpen({ kind: 'composer', members: waTargets, category: segmentCategory(tab) })}>
                  <MessageCircle className="size-3.5" aria-hidden />
                  {t('واتساب للمحددين')}
                  {scoped ? ` (${waTargets.length})` : ''}
                </Button>
              )}
              {result.length > selected.size && (
                <Button size="sm" variant="outline" onClick={() => setSelected(new Set(result.map((m) => m.id)))}>
                  {t('تحديد كل النتائج ({length})', { length: result.length })}
                </Button>
              )}
              <Button size="sm" variant="ghost" onClick={() => setSelected(new Set())}>
                {t('إلغاء التحديد')}
              </Button>
            </>
          ) : (
            <>
              <Button size="sm" onClick={() => setOpen({ kind: 'composer', members: waTargets, category: segmentCategory(tab) })}>
                <MessageCircle className="size-3.5" aria-hidden />
                {t('واتساب للنتائج (')}
                {waTargets.length})
              </Button>
              {invalid > 0 && <span className="text-xs text-muted-foreground">{t('أرقام غير صالحة: {v0}', { v0: invalid })}</span>}
            </>
          )}
        </div>
      )}
      <div className="overflow-hidden rounded-2xl border bg-card shadow-sm">
        {result.length === 0 ? (
          <EmptyState icon={Users} title={t('لا يوجد أعضاء مطابقين')} description={t('جرّب تغيير الفلتر أو البحث')} />
        ) : (
          <div ref={win.wide} className="overflow-x-auto">
            <table className="w-full text-sm" data-testid="members-table" aria-rowcount={rows.length + 1}>
              <thead className="bg-muted/50 text-muted-foreground">
                <tr>
                  <th className="w-10 px-3 py-2.5">
                    <input type="checkbox" aria-label={t('تحديد أعضاء الصفحة')} checked={pageAll} onChange={togglePage} />
                  </th>
                  <th className="px-3 py-2.5 text-start font-medium">{t('العضو')}</th>
                  <th className="px-3 py-2.5 text-start font-medium">{t('الباقة')}</th>
                  <th className="px-3 py-2.5 text-start font-medium">{t('الاشتراك')}</th>
                  <th className="px-3 py-2.5 text-start font-medium">{t('الالتزام')}</th>
                  <th className="px-3 py-2.5 text-start font-medium">{t('المالية')}</th>
                  <th className="px-3 py-2.5 text-end font-medium">{t('إجراءات')}</th>
                </tr>
              </thead>
              <tbody ref={win.body}>
                <SpacerRow height={win.before} cols={7} />
                {win.drawn.map((m, i) => (
                  <MemberRow
                    key={m.id}
                    m={m}
                    index={win.from + i}
                    selected={selected.has(m.id)}
                    pkg={pkgName(m)}
                    canWa={canWa}
                    canEdit={canEdit}
                    canDelete={canDelete}
                    act={act}
                    measure={win.measure}
                  />
                ))}
                <SpacerRow height={win.after} cols={7} />
              </tbody>
            </table>
          </div>
        )}
        {result.length > PAGE_SIZE && (
          <div className="flex flex-wrap items-center justify-between gap-2 border-t px-4 py-3 text-sm" data-testid="pager">
            <span className="text-muted-foreground">
              {t('عرض')} <span className="num">{first}–{last}</span> {t('من')} <span className="num">{result.length}</span>
            </span>
            <div className="flex items-center gap-2">
              <Button variant="outline" size="icon-sm" aria-label={t('السابق')} disabled={page <= 1} onClick={() => setPage((p) => p - 1)}>
                <ChevronRight className="size-4 ltr:rotate-180" aria-hidden />
              </Button>
              <span className="num">
                {page} / {pages}
              </span>
              <Button variant="outline" size="icon-sm" aria-label={t('التالي')} disabled={page >= pages} onClick={() => setPage((p) => p + 1)}>
                <ChevronLeft className="size-4 ltr:rotate-180" aria-hidden />
              </Button>
            </div>
          </div>
        )}
      </div>

      {open?.kind === 'form' && (
        <MemberForm open onOpenChange={close} member={open.member} prefill={open.prefill} onSaved={() => void reloadMembers()} />
      )}
      {open?.kind === 'renew' && <RenewDialog member={open.member} onOpenChange={close} onDone={() => void reloadMembers()} />}
      {open?.kind === 'payment' && <PaymentDialog member={open.member} onOpenChange={close} onDone={() => void reloadMembers()} />}
      {open?.kind === 'freeze' && (
        <FreezeDialog
          member={open.member}
          onOpenChange={close}
          onDone={(m, notify) => {
            void reloadMembers();
            if (m && notify && Composer) setOpen({ kind: 'composer', members: [m], category: 'freeze' });
          }}
        />
      )}
      {profile && (
        <MemberProfile
          member={membersById.get(profile.id) ?? profile}
          onOpenChange={(o) => !o && setProfile(null)}
          onRequest={(kind, text) => {
            const m = membersById.get(profile.id) ?? profile;
            if (kind === 'whatsapp') setOpen({ kind: 'composer', members: [m], category: '', text });
            else if (kind === 'edit') setOpen({ kind: 'form', member: m, prefill: null });
            else setOpen({ kind, member: m });
          }}
        />
      )}
      {open?.kind === 'composer' && Composer && (
        <Composer open onOpenChange={close} members={open.members} defaultCategory={open.category} initialText={open.text} defaultTemplateTitle={open.title} />
      )}
      {/* Kept mounted while the screen is open, so its cashbox switch keeps its position until the screen closes. */}
      {Import && hasPermission('members', 'create') && <Import open={open?.kind === 'import'} onOpenChange={close} onImported={() => void reloadMembers()} />}
      {open?.kind === 'families' && Families && <Families open onOpenChange={close} />}
      {open?.kind === 'referral' && Referral && (
        <Referral
          open
          onOpenChange={close}
          onInviteAll={() =>
            setOpen({
              kind: 'composer',
              members: members.filter((m) => isMemberActive(m) && m.blocked !== 1),
              category: 'referral',
              title: t('هات صاحبك واكسب أيام ببلاش'),
            })
          }
        />
      )}
      <ConfirmDialog
        open={toDelete !== null}
        onOpenChange={(o) => !o && setToDelete(null)}
        title={t('حذف {v0}؟', { v0: toDelete?.fullName ?? '' })}
        description={t('سيتم حذف العضو وسجل حضوره. المدفوعات المسجلة في الخزنة ستبقى للتقارير.')}
        confirmText={t('حذف نهائي')}
        destructive
        onConfirm={() => void remove()}
      />
    </div>
  );
}
