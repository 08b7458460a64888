// The members table of one page. Each row carries an avatar, chips, two tooltips and a
// menu, and drawing a page's twenty of them held the screen's first frame: only the rows
// in the page's view are drawn (all of them while printing), with spacer rows for the
// others. The table tells assistive technology how many rows the page holds.
import { useLayoutEffect, useRef, useState, type ReactNode, type Ref } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { SpacerRow, usePrinting } from '../finance/windowing';
import type { Member } from '../lib/types';

export type DrawRow = (m: Member, index: number, ref: Ref<HTMLTableRowElement> | undefined) => ReactNode;

const COLS = 7;
/** A row's height before it is measured: a wide window's. */
const ROW_PX = 61;

// Where the rows started the last time: the screen opens again with the same head, so its
// first drawing already takes the rows in view, without a second pass.
let lastMargin = 0;

export function MembersTable({ rows, head, row }: { rows: readonly Member[]; head: () => ReactNode; row: DrawRow }) {
  const printing = usePrinting();
  const wide = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLTableSectionElement>(null);
  const scroller = useRef<HTMLElement | null>(null);
  // Where the rows start inside the scrolling box; what is above the table moves it.
  const [margin, setMargin] = useState(lastMargin);
  useLayoutEffect(() => {
    const el = body.current;
    if (!el || !wide.current) return;
    // The layout's main area scrolls the page.
    const box = (scroller.current ??= wide.current.closest('main') ?? (document.scrollingElement as HTMLElement));
    const top = Math.round(el.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop);
    lastMargin = top;
    if (top !== margin) setMargin(top);
  });
  const virt = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_PX,
    scrollMargin: margin,
    overscan: 1,
    getItemKey: (i) => rows[i].id,
  });

  const items = printing ? [] : virt.getVirtualItems();
  const before = items.length > 0 ? items[0].start - margin : 0;
  const after = items.length > 0 ? virt.getTotalSize() - (items[items.length - 1].end - margin) : 0;
  return (
    <div ref={wide} className="overflow-x-auto">
      <table className="w-full text-sm" data-testid="members-table" aria-rowcount={rows.length + 1}>
        {head()}
        <tbody ref={body}>
          {printing ? (
            rows.map((m, i) => row(m, i, undefined))
          ) : (
            <>
              <SpacerRow height={before} cols={COLS} />
              {items.map((v) => row(rows[v.index], v.index, virt.measureElement))}
              <SpacerRow height={after} cols={COLS} />
            </>
          )}
        </tbody>
      </table>
    </div>
  );
}
