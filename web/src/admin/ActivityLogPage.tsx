// The newest audit rows with who did what, searchable over what was loaded.
// Read-only; a failed load simply shows the empty state.
import { useEffect, useMemo, useState } from 'react';
import { History, Search } from 'lucide-react';
import { t } from '../i18n';
import { call } from '../lib/command';
import { fmtDateTime } from '../lib/format';
import { EmptyState } from '../components/EmptyState';
import { PageHeader } from '../components/PageHeader';
import { Input } from '../components/ui/input';
import { auditChipClass, auditLabel, searchAudit } from './logic';
import type { AuditRow } from './types';

export default function ActivityLogPage() {
  const [rows, setRows] = useState<AuditRow[]>([]);
  const [query, setQuery] = useState('');

  useEffect(() => {
    let alive = true;
    call('get_audit_logs', { limit: 1000 })
      .then((list) => {
        if (alive && Array.isArray(list)) setRows(list);
      })
      .catch(() => {
        /* an empty list, as for an empty log */
      });
    return () => {
      alive = false;
    };
  }, []);

  const shown = useMemo(() => searchAudit(rows, query), [rows, query]);

  return (
    <div className="space-y-6">
      <PageHeader title={t('سجل النشاط')} description={t('كل العمليات الحساسة مسجلة باسم الموظف ووقتها')} icon={History} />
      <section className="surface">
        <div className="border-b p-4">
          <div className="relative max-w-md">
            <Search className="pointer-events-none absolute start-3 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
            <Input
              type="search"
              name="auditSearch"
              value={query}
              onChange={(e) => setQuery(e.target.value)}
              placeholder={t('ابحث باسم الموظف أو العملية...')}
              className="ps-9"
            />
          </div>
        </div>
        {shown.length === 0 ? (
          <EmptyState icon={History} title={t('لا توجد عمليات')} />
        ) : (
          <div className="overflow-x-auto">
            <table className="w-full min-w-[640px] text-sm" data-testid="audit-table">
              <thead>
                <tr className="border-b text-xs text-muted-foreground">
                  {['الوقت', 'الموظف', 'العملية', 'تفاصيل'].map((h) => (
                    <th key={h} className="px-4 py-3 text-start font-medium">
                      {t(h)}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {shown.map((r) => (
                  <tr key={r.id} data-action={r.action} className="border-b last:border-0 hover:bg-accent/30">
                    <td className="num whitespace-nowrap px-4 py-2.5 text-xs text-muted-foreground">{fmtDateTime(r.timestamp)}</td>
                    <td className="px-4 py-2.5 font-medium">
                      <div className="max-w-[14rem] truncate [text-align:match-parent]" dir="auto" title={r.userName ?? undefined}>
                        {r.userName ?? '—'}
                      </div>
                    </td>
                    <td className="px-4 py-2.5">
                      <span className={auditChipClass(r.action)}>{auditLabel(r.action)}</span>
                    </td>
                    <td className="px-4 py-2.5">
                      <div className="max-w-xs truncate text-xs text-muted-foreground [text-align:match-parent]" dir="auto" title={r.details ?? undefined}>
                        {r.details ?? ''}
                      </div>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </section>
    </div>
  );
}
