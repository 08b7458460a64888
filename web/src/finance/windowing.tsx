// Pieces of the tables that draw only the rows in view.
import { useEffect, useRef, useState, type ReactNode, type Ref } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { flushSync } from 'react-dom';
import { tableClass } from './parts';

// The print snapshot holds only what is in the document, so while printing the
// windowed table gives way to the plain one with every row. Emulated print
// media (a PDF) flips the media query; a real print dialog fires beforeprint.
export function usePrinting(): boolean {
  const [printing, setPrinting] = useState(() => typeof window !== 'undefined' && window.matchMedia?.('print').matches === true);
  useEffect(() => {
    const mq = window.matchMedia?.('print');
    // The print layout is taken right after beforeprint: the rows must be in the DOM by then.
    const on = () => flushSync(() => setPrinting(true));
    const off = () => setPrinting(mq?.matches === true);
    const change = (e: MediaQueryListEvent) => (e.matches ? on() : off());
    window.addEventListener('beforeprint', on);
    window.addEventListener('afterprint', off);
    mq?.addEventListener('change', change);
    return () => {
      window.removeEventListener('beforeprint', on);
      window.removeEventListener('afterprint', off);
      mq?.removeEventListener('change', change);
    };
  }, []);
  return printing;
}

/** The height of the rows out of view, above or below the drawn window. */
export function SpacerRow({ height, cols }: { height: number; cols: number }) {
  if (height <= 0) return null;
  return (
    <tr aria-hidden style={{ height }}>
      <td colSpan={cols} className="!p-0" />
    </tr>
  );
}

/**
 * The rows in view of a table inside its own scroll box (`box`), and the heights of
 * those above and below them, for two spacer rows.
 */
export function useTableWindow(count: number, rowPx: number, { overscan, key }: { overscan: number; key?: (index: number) => string }) {
  const box = useRef<HTMLDivElement>(null);
  const virt = useVirtualizer({ count, getScrollElement: () => box.current, estimateSize: () => rowPx, getItemKey: key, overscan });
  const items = virt.getVirtualItems();
  const before = items.length > 0 ? items[0].start : 0;
  const after = items.length > 0 ? virt.getTotalSize() - items[items.length - 1].end : 0;
  return { box, items, before, after, measure: virt.measureElement };
}

/** One row of a long table; the windowed table passes its index and measuring ref. */
export type LongRow<R> = (row: R, index: number | undefined, ref: Ref<HTMLTableRowElement> | undefined) => ReactNode;

interface LongTableProps<R> {
  rows: readonly R[];
  head: (className?: string) => ReactNode;
  row: LongRow<R>;
  rowKey: (row: R) => string;
  cols: number;
  /** A row's height before it is measured. */
  rowPx: number;
  testId: string;
}

/**
 * A table that draws every row while it is short (and while printing), and past
 * `windowFrom` rows only those in view, inside its own scroll box under a sticky head:
 * drawing a large gym's hundreds of rows at once holds the page's first frame.
 */
export function LongTable<R>({ windowFrom = 100, ...table }: LongTableProps<R> & { windowFrom?: number }) {
  const { rows, head, row, testId } = table;
  const printing = usePrinting();
  if (rows.length > windowFrom && !printing) return <WindowedRows {...table} />;
  return (
    <div className="overflow-x-auto">
      <table className={tableClass} data-testid={testId}>
        {head()}
        <tbody>{rows.map((r) => row(r, undefined, undefined))}</tbody>
      </table>
    </div>
  );
}

function WindowedRows<R>({ rows, head, row, rowKey, cols, rowPx, testId }: LongTableProps<R>) {
  const { box, items, before, after, measure } = useTableWindow(rows.length, rowPx, { overscan: 10, key: (i) => rowKey(rows[i]) });
  return (
    <div ref={box} className="isolate max-h-[70vh] overflow-auto" data-testid={`${testId}-scroll`}>
      <table className={tableClass} data-testid={testId}>
        {head('sticky top-0 z-[1] bg-card')}
        <tbody>
          <SpacerRow height={before} cols={cols} />
          {items.map((v) => row(rows[v.index], v.index, measure))}
          <SpacerRow height={after} cols={cols} />
        </tbody>
      </table>
    </div>
  );
}
