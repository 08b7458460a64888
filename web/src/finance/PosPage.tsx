// The point of sale: product grid with scanner search, the cart with its
// preview, checkout and the printed receipt.
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { Minus, Package as PackageIcon, Plus, Printer, Search, ShoppingCart, Trash2, X } from 'lucide-react';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { fmtDateTime, fmtMoney, fmtNumber } from '../lib/format';
import { printPage } from '../lib/print';
import { cn } from '../lib/utils';
import type { Member, OrderRow, Product } from '../lib/contract';
import { useData } from '../frame/data';
import { MoneyInput, NumberInput, refuseOverLimit } from '../components/form';
import { EmptyState } from '../components/EmptyState';
import { MemberAvatar } from '../components/MemberAvatar';
import { pickerMembers } from '../components/MemberPicker';
import { OptionTabs } from '../components/OptionTabs';
import { PageHeader } from '../components/PageHeader';
import { TitledPanel } from '../components/TitledPanel';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import { methodLabel } from './logic';
import { addToCart, isActive, preview, scannedProduct, setQuantity, shownProducts, type CartLine } from './pos';

const POS_METHODS = ['cash', 'card', 'wallet'] as const;

function MemberPicker({ members, onPick }: { members: readonly Member[]; onPick: (m: Member) => void }) {
  const [q, setQ] = useState('');
  const [open, setOpen] = useState(false);
  // The whole list is searched (the palette's matcher, which stops at the cap);
  // the deferred query keeps typing ahead of the filtering on a large gym.
  const query = useDeferredValue(q);
  const list = useMemo(() => pickerMembers(members, query, null), [members, query]);
  return (
    <div className="relative">
      <Input
        value={q}
        onChange={(e) => {
          setQ(e.target.value);
          setOpen(true);
        }}
        onFocus={() => setOpen(true)}
        onBlur={() => setTimeout(() => setOpen(false), 150)}
        placeholder={t('اختر عضو (اختياري — لنقاط الولاء)')}
        aria-label={t('اختر عضو (اختياري — لنقاط الولاء)')}
        dir="auto"
      />
      {open && (
        <ul className="surface absolute inset-x-0 top-full z-20 mt-1 max-h-60 overflow-auto p-1 shadow-xl" data-testid="member-options">
          {list.length === 0 ? (
            <li className="px-2 py-1.5 text-sm text-muted-foreground">{t('لا يوجد')}</li>
          ) : (
            list.map((m) => (
              <li key={m.id}>
                <button
                  type="button"
                  className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-start text-sm hover:bg-accent"
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => {
                    onPick(m);
                    setQ('');
                    setOpen(false);
                  }}
                >
                  <span dir="auto" className="truncate">{m.fullName}</span>
                  <span className="num ms-auto text-xs text-muted-foreground" dir="ltr">{m.phoneNumber}</span>
                </button>
              </li>
            ))
          )}
        </ul>
      )}
    </div>
  );
}

export default function PosPage() {
  const { members, membersById, settings, patchMember } = useData();
  const [products, setProducts] = useState<Product[]>([]);
  const [category, setCategory] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [cart, setCart] = useState<CartLine[]>([]);
  const [member, setMember] = useState<Member | null>(null);
  const [customer, setCustomer] = useState('');
  const [discount, setDiscount] = useState('');
  const [points, setPoints] = useState('');
  const [paid, setPaid] = useState('');
  const [method, setMethod] = useState<string>('cash');
  const [busy, setBusy] = useState(false);
  const [receipt, setReceipt] = useState<OrderRow | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);

  const load = useCallback(async () => {
    try {
      setProducts((await call('get_products')).filter(isActive));
    } catch (e) {
      toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
    }
  }, []);
  useEffect(() => {
    void load();
    searchRef.current?.focus();
  }, [load]);

  const categories = useMemo(() => [...new Set(products.map((p) => p.category ?? ''))], [products]);
  const shown = useMemo(() => shownProducts(products, category, search), [products, category, search]);
  const inCart = useMemo(() => new Map(cart.map((l) => [l.product.id, l.quantity])), [cart]);
  const fig = preview({
    cart,
    taxPercent: settings.tax_percent,
    pointsPerUnit: settings.loyalty_points_per_currency_unit,
    discount,
    memberPoints: member ? member.totalLoyaltyPoints : null,
    points,
    paid,
  });

  const add = (p: Product) => {
    const next = addToCart(cart, p);
    if (!next) {
      toast({
        title: t('الكمية غير متاحة'),
        description: t('المتاح من {name}: {stockQuantity}', { name: p.name, stockQuantity: p.stockQuantity }),
        variant: 'destructive',
      });
      return;
    }
    setCart(next);
  };

  const checkout = async () => {
    if (cart.length === 0 || busy || refuseOverLimit(discount, paid)) return;
    setBusy(true);
    try {
      const order = await call('checkout', {
        req: {
          memberId: member?.id ?? null,
          customerName: member ? null : customer.trim() || null,
          items: cart.map((l) => ({ productId: l.product.id, quantity: l.quantity })),
          discount: fig.discount,
          loyaltyPointsToUse: fig.pointsUsed,
          paymentMethod: method,
          note: null,
        },
      });
      setReceipt(order);
      // The member list keeps the balance the core now holds, for the next sale.
      if (member) {
        const before = membersById.get(member.id)?.totalLoyaltyPoints ?? member.totalLoyaltyPoints;
        patchMember(member.id, { totalLoyaltyPoints: Math.max(0, before + order.loyaltyPointsEarned - order.loyaltyPointsSpent) });
      }
      setCart([]);
      setDiscount('');
      setPoints('');
      setPaid('');
      setMember(null);
      setCustomer('');
      void load();
    } catch (e) {
      toast({ title: t('تعذر إتمام البيع'), description: errorMessage(e), variant: 'destructive' });
    } finally {
      setBusy(false);
    }
  };

  const row = (label: string, value: string, cls?: string) => (
    <div className={cn('flex justify-between gap-2', cls)}>
      <span>{label}</span>
      <span className="num">{value}</span>
    </div>
  );

  return (
    <div>
      <PageHeader title={t('نقطة البيع')} icon={ShoppingCart} />
      <div className="grid gap-5 lg:grid-cols-[1fr_380px]">
        <div className="min-w-0 space-y-4">
          <div className="relative">
            <Search className="pointer-events-none absolute start-3 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
            <Input
              ref={searchRef}
              name="posSearch"
              className="ps-9"
              dir="auto"
              value={search}
              placeholder={t('ابحث أو امسح باركود المنتج...')}
              aria-label={t('ابحث أو امسح باركود المنتج...')}
              onChange={(e) => setSearch(e.target.value)}
              onKeyDown={(e) => {
                if (e.key !== 'Enter') return;
                e.preventDefault();
                const p = scannedProduct(products, shown, search);
                if (p) {
                  add(p);
                  setSearch('');
                }
              }}
            />
          </div>
          <OptionTabs
            value={category ?? '\u0000all'}
            onChange={(v) => setCategory(v === '\u0000all' ? null : v)}
            options={[{ value: '\u0000all', label: t('الكل') }, ...categories.map((c) => ({ value: c, label: c || t('عام') }))]}
          />
          {shown.length === 0 ? (
            <EmptyState icon={PackageIcon} title={t('لا توجد منتجات')} description={t('أضف منتجات من صفحة المخزن')} />
          ) : (
            <div className="grid grid-cols-2 gap-3 sm:grid-cols-3 xl:grid-cols-4" data-testid="products">
              {shown.map((p) => {
                const out = p.stockQuantity <= 0;
                const low = p.stockQuantity <= p.minStockAlert;
                const q = inCart.get(p.id);
                return (
                  <button
                    key={p.id}
                    type="button"
                    disabled={out}
                    onClick={() => add(p)}
                    className="surface relative flex flex-col items-start gap-1 p-3 text-start transition-colors hover:border-primary disabled:opacity-50"
                  >
                    {q !== undefined && (
                      <span className="absolute end-2 top-2 rounded-full bg-primary px-2 text-xs font-bold text-primary-foreground">{q}</span>
                    )}
                    <span className="text-xs text-muted-foreground" dir="auto">{p.category || t('عام')}</span>
                    <span className="line-clamp-2 font-semibold" dir="auto">{p.name}</span>
                    <span className="num text-primary">{fmtMoney(p.price)}</span>
                    <span className={cn('text-xs', out ? 'text-red-400' : low ? 'text-amber-400' : 'text-muted-foreground')}>
                      {out ? t('نفد') : t('متاح {stockQuantity}', { stockQuantity: p.stockQuantity })}
                    </span>
                  </button>
                );
              })}
            </div>
          )}
        </div>

        <TitledPanel
          title={t('الفاتورة')}
          actions={
            cart.length > 0 && (
              <Button variant="ghost" size="sm" onClick={() => setCart([])}>
                {t('تفريغ')}
              </Button>
            )
          }
        >
          {cart.length === 0 ? (
            <p className="py-6 text-center text-sm text-muted-foreground">{t('اضغط على منتج لإضافته')}</p>
          ) : (
            <ul className="space-y-2" data-testid="cart">
              {cart.map((l) => (
                <li key={l.product.id} className="flex items-center gap-2 rounded-lg bg-muted/50 p-2">
                  <div className="min-w-0 flex-1">
                    <p className="truncate text-sm font-medium" dir="auto">{l.product.name}</p>
                    <p className="num text-xs text-muted-foreground">
                      {fmtNumber(l.product.price)} × {l.quantity} = {fmtMoney(l.product.price * l.quantity)}
                    </p>
                  </div>
                  <Button variant="outline" size="icon-sm" aria-label="-" onClick={() => setCart(setQuantity(cart, l.product.id, l.quantity - 1))}>
                    <Minus className="size-3.5" />
                  </Button>
                  <span className="num w-6 text-center text-sm" data-testid="qty">{l.quantity}</span>
                  <Button variant="outline" size="icon-sm" aria-label="+" onClick={() => setCart(setQuantity(cart, l.product.id, l.quantity + 1))}>
                    <Plus className="size-3.5" />
                  </Button>
                  <Button variant="ghost" size="icon-sm" aria-label={t('حذف')} className="text-red-400" onClick={() => setCart(cart.filter((x) => x !== l))}>
                    <Trash2 className="size-3.5" />
                  </Button>
                </li>
              ))}
            </ul>
          )}

          <div className="mt-4 space-y-3">
            {member ? (
              <>
                <div className="flex items-center gap-2 rounded-lg border p-2">
                  <MemberAvatar name={member.fullName} photo={member.photo} size={32} />
                  <div className="min-w-0 flex-1">
                    <p className="truncate text-sm font-medium" dir="auto">{member.fullName}</p>
                    <p className="text-xs text-muted-foreground">⭐ {fmtNumber(member.totalLoyaltyPoints)}</p>
                  </div>
                  <Button variant="ghost" size="icon-sm" aria-label={t('حذف')} onClick={() => { setMember(null); setPoints(''); }}>
                    <X className="size-4" />
                  </Button>
                </div>
                <label className="block text-sm">
                  {t('استخدام نقاط (حد أقصى {maxPts})', { maxPts: fig.maxPoints })}
                  <NumberInput name="points" value={points} onValueChange={setPoints} placeholder="0" className="mt-1" />
                </label>
              </>
            ) : (
              <>
                <MemberPicker members={members} onPick={setMember} />
                <Input name="walkIn" dir="auto" maxLength={100} value={customer} onChange={(e) => setCustomer(e.target.value)} placeholder={t('اسم العميل (زائر)')} aria-label={t('اسم العميل (زائر)')} />
              </>
            )}
            <div className="grid grid-cols-2 gap-2">
              <label className="text-sm">
                {t('خصم')}
                <MoneyInput name="discount" value={discount} onValueChange={setDiscount} placeholder="0" className="mt-1" />
              </label>
              <label className="text-sm">
                {t('المدفوع من العميل')}
                <MoneyInput name="paid" value={paid} onValueChange={setPaid} placeholder={String(fig.total)} className="mt-1" />
              </label>
            </div>
            <div className="space-y-1 border-t pt-3 text-sm" data-testid="summary">
              {row(t('المجموع'), fmtMoney(fig.subtotal))}
              {fig.tax > 0 && row(t('ضريبة {taxPct}%', { taxPct: fig.taxPct }), fmtMoney(fig.tax))}
              {fig.discount > 0 && row(t('خصم'), `- ${fmtMoney(fig.discount)}`)}
              {fig.pointsValue > 0 && row(t('نقاط ({ptsUsed})', { ptsUsed: fig.pointsUsed }), `- ${fmtMoney(fig.pointsValue)}`)}
              {row(t('الإجمالي'), fmtMoney(fig.total), 'text-base font-bold')}
              {fig.change !== null && fig.change >= 0 && row(t('الباقي للعميل'), fmtMoney(fig.change), 'text-emerald-400')}
            </div>
            <OptionTabs value={method} onChange={setMethod} options={POS_METHODS.map((m) => ({ value: m, label: methodLabel(m) }))} />
            <Button className="w-full" size="lg" disabled={cart.length === 0 || busy} onClick={checkout}>
              {t('إتمام البيع')}
            </Button>
          </div>
        </TitledPanel>
      </div>

      <Dialog open={receipt !== null} onOpenChange={(o) => !o && setReceipt(null)}>
        <DialogContent className="max-w-sm">
          <DialogHeader className="no-print">
            <DialogTitle>{t('تم البيع بنجاح')}</DialogTitle>
            <DialogDescription className="sr-only">{t('تم البيع بنجاح')}</DialogDescription>
          </DialogHeader>
          {receipt && (
            <div className="print-area space-y-2 text-sm" data-testid="receipt">
              <p className="text-center text-base font-bold" dir="auto">{settings.gym_name ?? ''}</p>
              <p className="text-center text-xs text-muted-foreground">
                {fmtDateTime(receipt.createdAt)} • {receipt.id}
              </p>
              <div className="space-y-1 border-y py-2">
                {receipt.items.map((it) => (
                  <div key={it.productId} className="flex justify-between gap-2">
                    <span dir="auto">
                      {it.productName} × {it.quantity}
                    </span>
                    <span className="num">{fmtMoney(it.quantity * it.unitPrice)}</span>
                  </div>
                ))}
              </div>
              {receipt.discountAmount > 0 && row(t('خصم'), `- ${fmtMoney(receipt.discountAmount)}`)}
              {row(t('الإجمالي'), fmtMoney(receipt.totalAmount), 'text-base font-bold')}
              {receipt.loyaltyPointsEarned > 0 && (
                <p className="text-center text-amber-400">{t('⭐ كسب {loyaltyPointsEarned} نقطة ولاء', { loyaltyPointsEarned: receipt.loyaltyPointsEarned })}</p>
              )}
              {settings.receipt_footer && <p className="text-center text-xs" dir="auto">{settings.receipt_footer}</p>}
            </div>
          )}
          <Button className="no-print mt-2 w-full" onClick={printPage}>
            <Printer className="size-4" />
            {t('طباعة الإيصال')}
          </Button>
        </DialogContent>
      </Dialog>
    </div>
  );
}
