// Pieces shared by the gym-operations screens: the failure toast, the member
// quick search over the loaded members and the WhatsApp hand-off.
import { useMemo, useState } from 'react';
import { Search } from 'lucide-react';
import { t } from '../i18n';
import { useData } from '../frame/data';
import { MemberAvatar } from '../components/MemberAvatar';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import { openChat } from '../messaging/whatsapp';
import type { Member } from '../lib/types';
import { searchMembers } from './logic';

export const fail = (e: unknown) =>
  toast({ title: t('خطأ'), description: e instanceof Error ? e.message : String(e), variant: 'destructive' });

// Runs one save with the busy flag up, telling a failure in the toast.
export async function whileBusy(setBusy: (v: boolean) => void, work: () => Promise<void>) {
  setBusy(true);
  try {
    await work();
  } catch (e) {
    fail(e);
  } finally {
    setBusy(false);
  }
}

// The frame of an add/edit dialog: title, a line under it, the fields, then Cancel and Save.
export function EditDialog({
  title,
  description,
  width,
  canSave,
  onSave,
  onClose,
  children,
}: {
  title: string;
  description: string;
  width: string;
  canSave: boolean;
  onSave: () => void;
  onClose: () => void;
  children: React.ReactNode;
}) {
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className={width}>
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{description}</DialogDescription>
        </DialogHeader>
        {children}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            {t('إلغاء')}
          </Button>
          <Button onClick={onSave} disabled={!canSave}>
            {t('حفظ')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

/** Hands a text to the WhatsApp chat of `phone` with the gym's link settings. */
export function useWhatsApp(): (phone: string, text: string) => void {
  const { wa } = useData();
  return (phone, text) => {
    openChat(phone, text, wa).catch(fail);
  };
}

export function MemberSearch({
  onPick,
  placeholder,
  exclude,
  autoFocus,
}: {
  onPick: (m: Member) => void;
  placeholder: string;
  exclude?: ReadonlySet<string>;
  autoFocus?: boolean;
}) {
  const { members } = useData();
  const [q, setQ] = useState('');
  const hits = useMemo(() => searchMembers(members, q, exclude), [members, q, exclude]);
  return (
    <div className="space-y-1.5">
      <div className="relative">
        <Search className="pointer-events-none absolute start-3 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
        <Input
          value={q}
          onChange={(e) => setQ(e.target.value)}
          placeholder={placeholder}
          aria-label={placeholder}
          className="ps-9"
          autoFocus={autoFocus}
        />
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
                  setQ('');
                  onPick(m);
                }}
              >
                <MemberAvatar name={m.fullName} photo={m.photo} size={30} />
                <span className="min-w-0 flex-1 truncate text-sm font-medium">{m.fullName}</span>
                <span className="num text-xs text-muted-foreground" dir="ltr">{m.phoneNumber}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function Field({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <label className="block space-y-1.5">
      <span className="text-sm font-medium">{label}</span>
      {children}
    </label>
  );
}

/** A labelled row of choices (a <label> would name only its first button). */
export function ChoiceField({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div role="group" aria-label={label} className="space-y-1.5">
      <span className="block text-sm font-medium">{label}</span>
      {children}
    </div>
  );
}
