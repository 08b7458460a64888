// Who brought a new member (so there is nobody to leave out of the matches): a
// search over the members by name or phone, then the chosen one with the reward
// days the referral earns them.
import { useMemo, useState } from 'react';
import { X } from 'lucide-react';
import { MemberAvatar } from '../components/MemberAvatar';
import { Button } from '../components/ui/button';
import { Input } from '../components/ui/input';
import { t } from '../i18n';
import type { Member } from '../lib/types';
import { referrerMatches } from './formLogic';
import { fieldLabel } from './formParts';

export function ReferrerPicker({
  referrer,
  onReferrer,
  members,
  rewardDays,
}: {
  referrer: Member | null;
  onReferrer: (m: Member | null) => void;
  members: readonly Member[];
  rewardDays: string;
}) {
  const [refSearch, setRefSearch] = useState('');
  const suggestions = useMemo(() => referrerMatches(refSearch, members, null), [refSearch, members]);

  return (
    <div className="relative sm:col-span-2">
      <span className={fieldLabel}>{t('مين رشّحه؟ (هات صاحبك)')}</span>
      {referrer ? (
        <div className="flex items-center gap-2 rounded-lg border bg-muted/40 px-3 py-2">
          <MemberAvatar name={referrer.fullName} photo={referrer.photo} size={30} />
          <div className="min-w-0 flex-1">
            <p className="truncate text-sm font-medium">{referrer.fullName}</p>
            <p className="text-xs text-muted-foreground">{t('هياخد {v0} أيام هدية على اشتراكه تلقائيًا 🎁', { v0: rewardDays })}</p>
          </div>
          <Button variant="ghost" size="icon-sm" aria-label={t('إزالة')} onClick={() => onReferrer(null)}>
            <X className="size-4" aria-hidden />
          </Button>
        </div>
      ) : (
        <>
          <Input
            name="referrer"
            placeholder={t('اكتب اسم أو موبايل العضو اللي جابه (اختياري)')}
            value={refSearch}
            onChange={(e) => setRefSearch(e.target.value)}
          />
          {suggestions.length > 0 && (
            <ul className="absolute inset-x-0 top-full z-10 mt-1 overflow-hidden rounded-xl border bg-popover shadow-elegant">
              {suggestions.map((m) => (
                <li key={m.id}>
                  <button
                    type="button"
                    className="flex w-full items-center gap-2 px-3 py-2 text-start text-sm hover:bg-accent"
                    onClick={() => (onReferrer(m), setRefSearch(''))}
                  >
                    <MemberAvatar name={m.fullName} photo={m.photo} size={26} />
                    <span className="min-w-0 flex-1 truncate">{m.fullName}</span>
                    <span className="num text-xs text-muted-foreground" dir="ltr">
                      {m.phoneNumber}
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}
