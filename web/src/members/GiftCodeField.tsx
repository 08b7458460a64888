// A gift card's code on a new member's form: checked with the core, then shown
// with its buyer until cleared; a valid card pays the subscription in full.
import { useState } from 'react';
import { Gift } from 'lucide-react';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Input } from '../components/ui/input';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { Gift as GiftRecord } from '../lib/contract';
import { fail, fieldLabel } from './formParts';

export function GiftCodeField({ gift, onValid, onClear }: { gift: GiftRecord | null; onValid: (g: GiftRecord) => void; onClear: () => void }) {
  const [giftCode, setGiftCode] = useState('');

  const checkGift = async () => {
    try {
      const g = await call('check_gift', { code: giftCode.trim() });
      onValid(g);
      toast({ title: t('كارت هدية صالح 🎁'), description: t('من {buyerName} — هيتسجل مدفوع بالكامل', { buyerName: g.buyerName }) });
    } catch (e) {
      onClear();
      fail('خطأ', e);
    }
  };

  return (
    <div className="sm:col-span-2">
      <span className={fieldLabel}>{t('عنده كارت هدية؟')}</span>
      {gift ? (
        <div className="flex items-center gap-2 rounded-lg border border-success/40 bg-success/10 px-3 py-2 text-sm">
          <Gift className="size-4 text-success" aria-hidden />
          <span className="min-w-0 flex-1 truncate">
            {t('🎁 هدية من')} <bdi>{gift.buyerName}</bdi> — <span dir="ltr">{gift.code}</span> {t('(مدفوعة)')}
          </span>
          <Button variant="ghost" size="sm" onClick={() => (onClear(), setGiftCode(''))}>
            {t('إلغاء')}
          </Button>
        </div>
      ) : (
        <div className="flex gap-2">
          <Input
            name="giftCode"
            dir="ltr"
            placeholder={t('GIFT-XXXX-XXXX (اختياري)')}
            value={giftCode}
            onChange={(e) => setGiftCode(e.target.value.toUpperCase())}
          />
          <Button variant="outline" disabled={giftCode.trim().length < 8} onClick={() => void checkGift()}>
            {t('تحقق')}
          </Button>
        </div>
      )}
    </div>
  );
}
