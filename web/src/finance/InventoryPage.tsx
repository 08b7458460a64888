// Inventory: products with stock and margins, stock updates, the product
// dialog, delete (archived when sold before), and 60 days of movements.
import { useCallback, useEffect, useMemo, useState, type FormEvent } from 'react';
import { Boxes, Pencil, Plus, Search, Trash2 } from 'lucide-react';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { fmtDateTime, fmtMoney, fmtNumber } from '../lib/format';
import { cn } from '../lib/utils';
import type { Product, StockMovement } from '../lib/contract';
import { useAuth } from '../frame/auth';
import { MoneyInput, NumberInput, refuseOverLimit } from '../components/form';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { EmptyState } from '../components/EmptyState';
import { OptionTabs } from '../components/OptionTabs';
import { PageHeader } from '../components/PageHeader';
import { StatCard } from '../components/StatCard';
import { TitledPanel } from '../components/TitledPanel';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import { Switch } from '../components/ui/switch';
import { daysLeft, filterProducts, isActive, marginPercent, stockChange, stockReasonLabel as reasonLabel, stockStats, type StockFilter, type StockReason } from './pos';
import { LongTable } from './windowing';

const DAY = 86_400_000;
// Row heights before they are measured: a product takes two lines, a movement one.
const PRODUCT_ROW_PX = 61;
const MOVE_ROW_PX = 45;


const NEW_PRODUCT = {
  name: '', category: '', price: 0, costPrice: 0, stockQuantity: 0, minStockAlert: 5, taxApplicable: 0, loyaltyPoints: 0, barcode: '', active: 1,
};

interface Draft {
  id: string | null;
  createdAt: number | null;
  name: string;
  category: string;
  barcode: string;
  costPrice: string;
  price: string;
  stockQuantity: string;
  minStockAlert: string;
  taxApplicable: boolean;
  active: boolean;
  loyaltyPoints: number;
}

const draftOf = (p: Product | null): Draft => {
  const src = p ?? { ...NEW_PRODUCT, id: null, createdAt: null };
  return {
    id: p?.id ?? null,
    createdAt: p?.createdAt ?? null,
    name: src.name,
    category: src.category ?? '',
    barcode: src.barcode ?? '',
    costPrice: String(src.costPrice),
    price: String(src.price),
    stockQuantity: String(src.stockQuantity),
    minStockAlert: String(src.minStockAlert),
    taxApplicable: !!src.taxApplicable,
    active: (src.active ?? 1) === 1,
    loyaltyPoints: src.loyaltyPoints,
  };
};
const n0 = (s: string) => (Number.isFinite(Number(s)) ? Number(s) : 0);

function MarginText({ price, cost }: { price: number; cost: number }) {
  if (cost === 0) return <span className="text-muted-foreground">—</span>;
  const m = marginPercent(price, cost);
  return <span className={cn('num', m >= 30 ? 'text-emerald-400' : m > 0 ? 'text-amber-400' : 'text-muted-foreground')}>{m}%</span>;
}

export default function InventoryPage() {
  const { hasPermission } = useAuth();
  const canCreate = hasPermission('inventory', 'create');
  const canEdit = hasPermission('inventory', 'edit');
  const canDelete = hasPermission('inventory', 'delete');
  const [products, setProducts] = useState<Product[]>([]);
  const [moves, setMoves] = useState<StockMovement[]>([]);
  const [tab, setTab] = useState<'products' | 'moves'>('products');
  const [filter, setFilter] = useState<StockFilter>('all');
  const [search, setSearch] = useState('');
  const [draft, setDraft] = useState<Draft | null>(null);
  const [stockOf, setStockOf] = useState<Product | null>(null);
  const [toDelete, setToDelete] = useState<Product | null>(null);

  const load = useCallback(async () => {
    try {
      const now = Date.now();
      const [p, m] = await Promise.all([call('get_products'), call('get_stock_movements', { from: now - 60 * DAY, to: now + 60_000, productId: null })]);
      setProducts(p);
      setMoves(m);
    } catch (e) {
      toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const stats = useMemo(() => stockStats(products), [products]);
  const shown = useMemo(() => filterProducts(products, filter, search), [products, filter, search]);
  const archived = products.filter((p) => !isActive(p)).length;
  const sortedMoves = useMemo(() => [...moves].sort((a, b) => b.createdAt - a.createdAt), [moves]);

  const remove = async (p: Product) => {
    try {
      await call('delete_product', { id: p.id });
      void load();
    } catch (e) {
      toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
    }
  };

  return (
    <div>
      <PageHeader
        title={t('المخزن')}
        icon={Boxes}
        actions={
          canCreate && (
            <Button onClick={() => setDraft(draftOf(null))}>
              <Plus className="size-4" />
              {t('منتج جديد')}
            </Button>
          )
        }
      />
      <div className="mb-5 grid gap-4 sm:grid-cols-2 xl:grid-cols-4" data-testid="stock-cards">
        <StatCard label={t('عدد المنتجات')} value={fmtNumber(stats.count)} tone="primary" />
        <StatCard
          label={t('قيمة المخزن (تكلفة)')}
          value={fmtMoney(stats.costValue)}
          tone="blue"
          hint={t('قيمة البيع {stockPrice} • ربح متوقع {v1}', { stockPrice: fmtMoney(stats.saleValue), v1: fmtMoney(stats.saleValue - stats.costValue) })}
        />
        <StatCard label={t('قاربت على النفاد')} value={fmtNumber(stats.low)} tone="amber" onClick={() => { setTab('products'); setFilter('short'); }} />
        <StatCard label={t('نفدت')} value={fmtNumber(stats.out)} tone="red" onClick={() => { setTab('products'); setFilter('short'); }} />
      </div>
      <OptionTabs
        value={tab}
        onChange={setTab}
        className="mb-4"
        options={[
          { value: 'products', label: t('المنتجات') },
          { value: 'moves', label: t('حركة المخزن (60 يوم)') },
        ]}
      />
      {tab === 'products' ? (
        <TitledPanel>
          <div className="mb-4 flex flex-wrap items-center gap-2">
            <OptionTabs
              value={filter}
              onChange={setFilter}
              options={[
                { value: 'all', label: t('الكل'), count: stats.count },
                { value: 'short', label: t('نواقص'), count: stats.low + stats.out },
                { value: 'archived', label: t('مؤرشفة'), count: archived },
              ]}
            />
            <div className="relative min-w-60 flex-1">
              <Search className="pointer-events-none absolute start-3 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
              <Input className="ps-9" dir="auto" value={search} onChange={(e) => setSearch(e.target.value)} placeholder={t('ابحث بالاسم أو الفئة أو الباركود...')} aria-label={t('ابحث بالاسم أو الفئة أو الباركود...')} />
            </div>
          </div>
          {shown.length === 0 ? (
            <EmptyState title={t('لا توجد منتجات')} />
          ) : (
            <LongTable
              rows={shown}
              testId="stock"
              cols={7}
              rowPx={PRODUCT_ROW_PX}
              rowKey={(p) => p.id}
              head={(className) => (
                <thead className={className}>
                  <tr>
                    <th>{t('المنتج')}</th>
                    <th>{t('التكلفة')}</th>
                    <th>{t('سعر البيع')}</th>
                    <th>{t('هامش')}</th>
                    <th>{t('الرصيد')}</th>
                    <th>{t('مباع 30 يوم')}</th>
                    <th>{t('إجراءات')}</th>
                  </tr>
                </thead>
              )}
              row={(p, index, ref) => {
                const left = daysLeft(p.stockQuantity, p.sold30d);
                const chip = p.stockQuantity <= 0 ? 'bg-red-500/12 text-red-400' : p.stockQuantity <= p.minStockAlert ? 'bg-amber-500/12 text-amber-400' : 'bg-emerald-500/12 text-emerald-400';
                return (
                  <tr key={p.id} data-product={p.id} data-index={index} ref={ref}>
                    <td>
                      <bdi className="font-medium">{p.name}</bdi>
                      <span className="block text-xs text-muted-foreground">
                        <bdi>{p.category || t('عام')}</bdi>
                        {p.barcode && <> • <bdi className="num">{p.barcode}</bdi></>}
                      </span>
                    </td>
                    <td className="num">{fmtMoney(p.costPrice)}</td>
                    <td className="num">{fmtMoney(p.price)}</td>
                    <td><MarginText price={p.price} cost={p.costPrice} /></td>
                    <td>
                      <span className={cn('num inline-flex rounded-full px-2 py-0.5 text-xs font-semibold', chip)}>{fmtNumber(p.stockQuantity)}</span>
                      {left !== null && left < 14 && p.stockQuantity > 0 && <span className="block text-xs text-amber-400">{t('يكفي ~{days} يوم', { days: left })}</span>}
                    </td>
                    <td className="num">{fmtNumber(p.sold30d)}</td>
                    <td className="whitespace-nowrap">
                      {canEdit && (
                        <>
                          <Button variant="outline" size="sm" onClick={() => setStockOf(p)}>{t('كمية')}</Button>
                          <Button variant="ghost" size="icon-sm" aria-label={t('تعديل منتج')} onClick={() => setDraft(draftOf(p))}><Pencil className="size-4" /></Button>
                        </>
                      )}
                      {canDelete && isActive(p) && (
                        <Button variant="ghost" size="icon-sm" aria-label={t('حذف')} className="text-red-400" onClick={() => setToDelete(p)}><Trash2 className="size-4" /></Button>
                      )}
                    </td>
                  </tr>
                );
              }}
            />
          )}
        </TitledPanel>
      ) : (
        <TitledPanel>
          {moves.length === 0 ? (
            <EmptyState title={t('لا توجد حركات')} />
          ) : (
            <LongTable
              rows={sortedMoves}
              testId="stock-moves"
              cols={7}
              rowPx={MOVE_ROW_PX}
              rowKey={(m) => String(m.id)}
              head={(className) => (
                <thead className={className}>
                  <tr>
                    <th>{t('الوقت')}</th>
                    <th>{t('المنتج')}</th>
                    <th>{t('الحركة')}</th>
                    <th>{t('الكمية')}</th>
                    <th>{t('التكلفة')}</th>
                    <th>{t('بواسطة')}</th>
                    <th>{t('ملاحظة')}</th>
                  </tr>
                </thead>
              )}
              row={(m, index, ref) => (
                <tr key={m.id} data-index={index} ref={ref}>
                  <td className="whitespace-nowrap text-muted-foreground">{fmtDateTime(m.createdAt)}</td>
                  <td><bdi>{m.productName ?? ''}</bdi></td>
                  <td className={cn(m.reason === 'sale' ? 'text-sky-400' : m.reason === 'damage' ? 'text-red-400' : m.change > 0 ? 'text-emerald-400' : 'text-muted-foreground')}>{reasonLabel(m.reason)}</td>
                  <td className={cn('num font-semibold', m.change > 0 ? 'text-emerald-400' : 'text-red-400')}>{m.change > 0 ? `+${m.change}` : m.change}</td>
                  <td className="num">{m.unitCost === 0 ? '—' : fmtMoney(m.unitCost)}</td>
                  <td><bdi>{m.userName ?? '—'}</bdi></td>
                  <td className="text-muted-foreground"><bdi>{m.note ?? m.refId ?? ''}</bdi></td>
                </tr>
              )}
            />
          )}
        </TitledPanel>
      )}

      {draft && <ProductDialog draft={draft} onClose={() => setDraft(null)} onSaved={() => { setDraft(null); void load(); }} />}
      {stockOf && <StockDialog product={stockOf} onClose={() => setStockOf(null)} onSaved={() => { setStockOf(null); void load(); }} />}
      <ConfirmDialog
        open={toDelete !== null}
        onOpenChange={(o) => !o && setToDelete(null)}
        title={t('حذف {name}؟', { name: toDelete?.name ?? '' })}
        description={t('لو المنتج له مبيعات سابقة هيتأرشف بدل الحذف عشان التقارير.')}
        confirmText={t('حذف')}
        destructive
        onConfirm={() => {
          if (toDelete) void remove(toDelete);
          setToDelete(null);
        }}
      />
    </div>
  );
}

const label = 'mb-1 block text-sm font-medium';

function ProductDialog({ draft, onClose, onSaved }: { draft: Draft; onClose: () => void; onSaved: () => void }) {
  const [d, setD] = useState(draft);
  const [saving, setSaving] = useState(false);
  const isNew = draft.id === null;
  const set = <K extends keyof Draft>(k: K, v: Draft[K]) => setD((x) => ({ ...x, [k]: v }));
  const price = n0(d.price);
  const cost = n0(d.costPrice);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!d.name.trim() || saving || refuseOverLimit(d.costPrice, d.price)) return;
    setSaving(true);
    const product = {
      ...NEW_PRODUCT,
      id: d.id ?? `PRD-${Date.now()}`,
      createdAt: d.createdAt ?? Date.now(),
      name: d.name.trim(),
      category: d.category.trim() || null,
      barcode: d.barcode.trim() || null,
      costPrice: cost,
      price,
      stockQuantity: n0(d.stockQuantity),
      minStockAlert: n0(d.minStockAlert),
      taxApplicable: d.taxApplicable ? 1 : 0,
      active: d.active ? 1 : 0,
      loyaltyPoints: d.loyaltyPoints,
    };
    try {
      if (isNew) await call('add_product', { product });
      else await call('update_product', { product });
      toast({ title: isNew ? t('تم إضافة المنتج') : t('تم تحديث المنتج') });
      onSaved();
    } catch (err) {
      toast({ title: t('تعذر الحفظ'), description: errorMessage(err), variant: 'destructive' });
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>{isNew ? t('منتج جديد') : t('تعديل منتج')}</DialogTitle>
          <DialogDescription className="sr-only">{isNew ? t('منتج جديد') : t('تعديل منتج')}</DialogDescription>
        </DialogHeader>
        <form onSubmit={submit} noValidate className="grid grid-cols-2 gap-3" data-testid="product-form">
          <label className="col-span-2"><span className={label}>{t('اسم المنتج')}</span><Input name="name" dir="auto" maxLength={100} value={d.name} onChange={(e) => set('name', e.target.value)} /></label>
          <label><span className={label}>{t('الفئة')}</span><Input name="category" dir="auto" maxLength={60} value={d.category} placeholder={t('مكملات، مشروبات، اكسسوارات')} onChange={(e) => set('category', e.target.value)} /></label>
          <label><span className={label}>{t('الباركود')}</span><Input name="barcode" dir="ltr" maxLength={60} value={d.barcode} onChange={(e) => set('barcode', e.target.value)} /></label>
          <label><span className={label}>{t('سعر التكلفة (الشراء)')}</span><MoneyInput name="costPrice" value={d.costPrice} onValueChange={(v) => set('costPrice', v)} /></label>
          <label><span className={label}>{t('سعر البيع')}</span><MoneyInput name="price" value={d.price} onValueChange={(v) => set('price', v)} /></label>
          {isNew && <label><span className={label}>{t('الكمية الافتتاحية')}</span><NumberInput name="stockQuantity" value={d.stockQuantity} onValueChange={(v) => set('stockQuantity', v)} /></label>}
          <label><span className={label}>{t('تنبيه عند وصول الكمية إلى')}</span><NumberInput name="minStockAlert" value={d.minStockAlert} onValueChange={(v) => set('minStockAlert', v)} /></label>
          <label className="flex items-center gap-2 text-sm"><Switch checked={d.taxApplicable} onCheckedChange={(v) => set('taxApplicable', v)} />{t('خاضع للضريبة')}</label>
          {!isNew && <label className="flex items-center gap-2 text-sm"><Switch checked={d.active} onCheckedChange={(v) => set('active', v)} />{t('متاح للبيع')}</label>}
          {price !== 0 && (
            <p className="col-span-2 text-sm">
              {t('هامش الربح:')}{' '}
              <span className={marginPercent(price, cost) > 0 ? 'text-emerald-400' : 'text-red-400'}>{marginPercent(price, cost)}%</span> ({fmtNumber(price - cost)} {t('في القطعة)')}
            </p>
          )}
          <Button type="submit" className="col-span-2" disabled={!d.name.trim() || saving}>{t('حفظ')}</Button>
        </form>
      </DialogContent>
    </Dialog>
  );
}

function StockDialog({ product, onClose, onSaved }: { product: Product; onClose: () => void; onSaved: () => void }) {
  const [reason, setReason] = useState<StockReason>('restock');
  const [qty, setQty] = useState('');
  const [cost, setCost] = useState(String(product.costPrice));
  const [note, setNote] = useState('');
  const [saving, setSaving] = useState(false);
  const n = n0(qty);
  const diff = n - product.stockQuantity;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (qty.trim() === '' || saving || refuseOverLimit(cost)) return;
    setSaving(true);
    try {
      const now = await call('adjust_stock', {
        productId: product.id,
        change: stockChange(reason, n, product.stockQuantity),
        reason,
        unitCost: cost.trim() === '' ? null : n0(cost),
        note: note.trim() || null,
      });
      toast({ title: t('تم تحديث المخزن'), description: t('{name}: الرصيد الآن {n}', { name: product.name, n: now }) });
      onSaved();
    } catch (err) {
      toast({ title: t('تعذر التحديث'), description: errorMessage(err), variant: 'destructive' });
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>{t('تحديث كمية: {name}', { name: product.name })}</DialogTitle>
          <DialogDescription>
            {t('الرصيد الحالي:')} <b className="num">{fmtNumber(product.stockQuantity)}</b>
          </DialogDescription>
        </DialogHeader>
        <form onSubmit={submit} noValidate className="space-y-3" data-testid="stock-form">
          <OptionTabs
            value={reason}
            onChange={setReason}
            options={[
              { value: 'restock', label: t('توريد (+)') },
              { value: 'adjust', label: t('جرد فعلي (=)') },
              { value: 'damage', label: t('تالف (−)') },
            ]}
          />
          <label className="block">
            <span className={label}>{reason === 'adjust' ? t('الكمية الفعلية بعد العد') : t('الكمية')}</span>
            <NumberInput name="qty" value={qty} onValueChange={setQty} />
          </label>
          {reason === 'adjust' && qty.trim() !== '' && (
            <p className={cn('text-sm', diff < 0 && 'text-red-400')}>{t('الفرق: {v0}{v1}', { v0: diff > 0 ? '+' : '', v1: diff })}</p>
          )}
          {reason === 'restock' && (
            <label className="block">
              <span className={label}>{t('تكلفة القطعة في التوريد ده')}</span>
              <MoneyInput name="unitCost" value={cost} onValueChange={setCost} />
            </label>
          )}
          <label className="block">
            <span className={label}>{t('ملاحظة (المورد، رقم الفاتورة...)')}</span>
            <Input name="note" dir="auto" maxLength={300} value={note} onChange={(e) => setNote(e.target.value)} />
          </label>
          <Button type="submit" className="w-full" disabled={qty.trim() === '' || saving}>{t('تأكيد')}</Button>
        </form>
      </DialogContent>
    </Dialog>
  );
}
