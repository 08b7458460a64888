// One searchable member field for forms and screen heads. A native select with
// one option per member takes seconds to open on a large gym; this one draws a
// button and, when opened, only the members the search finds.
import { useDeferredValue, useMemo, useState } from 'react';
import * as Popover from '@radix-ui/react-popover';
import { Command } from 'cmdk';
import { Check, ChevronsUpDown, Search } from 'lucide-react';
import { t, textDir } from '../i18n';
import { matchMembers } from '../lib/palette';
import type { Member } from '../lib/types';
import { cn } from '../lib/utils';
import { inputClass } from './ui/input';

/** Members the list shows at once; typing searches the whole list. */
export const PICKER_SHOWN = 50;

/** The members listed for `query`: its first matches, or with no query the
 *  first members with the chosen one kept at the top so it stays in view. */
export function pickerMembers(members: readonly Member[], query: string, chosen: Member | null, limit = PICKER_SHOWN): Member[] {
  if (query.trim()) return matchMembers(members, query, limit);
  const head = members.slice(0, limit);
  if (!chosen || head.includes(chosen)) return head;
  return [chosen, ...head.slice(0, limit - 1)];
}

const EMPTY = '__none__';
const itemClass =
  'flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 text-sm outline-none data-[selected=true]:bg-accent data-[selected=true]:text-accent-foreground';

export function MemberPicker({
  members,
  value,
  onChange,
  emptyLabel,
  emptySelectable = true,
  name,
  disabled,
  label,
  noMatch,
  className,
}: {
  members: readonly Member[];
  /** The chosen member's id, '' for none. */
  value: string;
  onChange: (id: string) => void;
  /** What the field shows with no member chosen, and the list's first entry. */
  emptyLabel: string;
  /** False when a member must be chosen: the empty text is then only a placeholder. */
  emptySelectable?: boolean;
  name?: string;
  disabled?: boolean;
  /** Accessible name, when no surrounding label gives one. */
  label?: string;
  /** What the list says when the search finds nobody. */
  noMatch?: string;
  className?: string;
}) {
  const [open, setOpen] = useState(false);
  const [q, setQ] = useState('');
  // Typing stays ahead of the search over a large list.
  const query = useDeferredValue(q);
  const chosen = useMemo(() => (value ? (members.find((m) => m.id === value) ?? null) : null), [members, value]);
  const list = useMemo(() => (open ? pickerMembers(members, query, chosen) : []), [open, members, query, chosen]);
  const dir = textDir();

  const choose = (id: string) => {
    setOpen(false);
    setQ('');
    if (id !== value) onChange(id);
  };

  return (
    <Popover.Root
      open={open}
      onOpenChange={(o) => {
        setOpen(o);
        if (!o) setQ('');
      }}
    >
      <Popover.Trigger
        type="button"
        role="combobox"
        aria-expanded={open}
        aria-haspopup="listbox"
        aria-label={label}
        name={name}
        disabled={disabled}
        data-value={value}
        onKeyDown={(e) => {
          // As a native select does: the arrow keys open the list.
          if (!open && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
            e.preventDefault();
            setOpen(true);
          }
        }}
        className={cn(inputClass, 'items-center gap-2 text-start', className)}
      >
        {/* No width of its own (w-0): a long label is cut here instead of widening the form around it. */}
        {chosen ? (
          <span className="w-0 min-w-0 flex-1 truncate">
            <bdi>{chosen.fullName}</bdi>
          </span>
        ) : (
          <span className="w-0 min-w-0 flex-1 truncate text-muted-foreground">{emptyLabel}</span>
        )}
        <ChevronsUpDown className="size-4 shrink-0 opacity-60" aria-hidden />
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          align="start"
          sideOffset={4}
          collisionPadding={8}
          className="surface z-50 w-[max(var(--radix-popover-trigger-width),18rem)] max-w-[calc(100vw-16px)] p-0 shadow-xl"
          data-testid="member-picker-list"
        >
          <Command shouldFilter={false} dir={dir} loop label={label ?? emptyLabel}>
            <div className="flex items-center gap-2 border-b px-3">
              <Search className="size-4 shrink-0 text-muted-foreground" aria-hidden />
              <Command.Input
                value={q}
                onValueChange={setQ}
                autoFocus
                dir="auto"
                placeholder={t('ابحث بالاسم أو الموبايل...')}
                className="h-10 w-full bg-transparent text-sm outline-none placeholder:text-muted-foreground"
              />
            </div>
            <Command.List className="max-h-72 overflow-y-auto p-1">
              {emptySelectable && !query.trim() && (
                <Command.Item value={EMPTY} onSelect={() => choose('')} className={itemClass}>
                  <span className="min-w-0 flex-1 truncate text-muted-foreground">{emptyLabel}</span>
                  {!value && <Check className="size-4 shrink-0" aria-hidden />}
                </Command.Item>
              )}
              {list.map((m) => (
                <Command.Item key={m.id} value={m.id} onSelect={() => choose(m.id)} className={itemClass}>
                  <span className="min-w-0 flex-1 truncate">
                    <bdi>{m.fullName}</bdi>
                  </span>
                  <bdi dir="ltr" className="num shrink-0 text-xs text-muted-foreground">
                    {m.phoneNumber}
                  </bdi>
                  {m.id === value && <Check className="size-4 shrink-0" aria-hidden />}
                </Command.Item>
              ))}
              {query.trim() && list.length === 0 && <div className="py-6 text-center text-sm text-muted-foreground">{noMatch ?? t('لا توجد نتائج')}</div>}
            </Command.List>
          </Command>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
