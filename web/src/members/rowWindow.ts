// Which rows of the members table are drawn. Each row carries an avatar, chips, two
// tooltips and a menu, and drawing a page's twenty of them held the screen's first frame:
// only the rows in the page's view are drawn (all of them while printing), between two
// spacer rows that stand for the others.
import { useLayoutEffect, useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { usePrinting } from '../finance/windowing';
import type { Member } from '../lib/types';

export { SpacerRow } from '../finance/windowing';

/** A row's height before any is measured: a wide window's. */
const ROW_PX = 61;

// Where the rows started the last time: the screen opens again with the same head, so its
// first drawing already takes the rows in view, without a second pass. The first time, a
// wide window's head is taken, and the rows are moved once it is measured.
let lastMargin: number | null = null;
const HEAD_PX = 290;

/**
 * The rows of `rows` to draw: `wide` goes on the table's own box (which scrolls sideways
 * only), `body` on its body, `measure` on each drawn row (with `data-index` = `from` + its
 * place); `before` and `after` are the heights of the rows left out.
 */
export function useRowWindow(rows: readonly Member[]) {
  const printing = usePrinting();
  const wide = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLTableSectionElement>(null);
  const scroller = useRef<HTMLElement | null>(null);
  // Where the rows start inside the box that scrolls the page; what is above the table moves it.
  const [margin, setMargin] = useState(lastMargin ?? HEAD_PX);
  // The layout's main area scrolls the page. It is there before this screen is, so the
  // first drawing already takes the rows in its view.
  const [initial] = useState(() => {
    const main = document.querySelector('main');
    scroller.current = main;
    return main ? { rect: { width: main.clientWidth, height: main.clientHeight }, offset: main.scrollTop } : null;
  });
  useLayoutEffect(() => {
    const el = body.current;
    if (!el || !wide.current) return;
    const box = wide.current.closest('main') ?? (document.scrollingElement as HTMLElement);
    scroller.current = box;
    const top = Math.round(el.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop);
    lastMargin = top;
    // A pixel either way is the rounding of where the rows fall; redrawing the page for it
    // cost a whole pass over its rows.
    if (Math.abs(top - margin) > 1) setMargin(top);
  });
  // Rows not drawn yet are taken at the drawn ones' mean height: on a narrow window the
  // rows wrap, and a wide window's estimate left the page's end short of the pager.
  const estimate = useRef(ROW_PX);
  const virt = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => estimate.current,
    scrollMargin: margin,
    initialRect: initial?.rect,
    initialOffset: initial?.offset,
    overscan: 1,
    getItemKey: (i) => rows[i].id,
  });

  // On another width the rows wrap otherwise: the heights kept for rows no longer drawn
  // are dropped, and they take the drawn ones' mean again.
  const width = useRef(0);
  useLayoutEffect(() => {
    const drawn = body.current?.querySelectorAll<HTMLElement>('tr[data-index]');
    if (!drawn?.length || !wide.current) return;
    let sum = 0;
    for (const tr of drawn) sum += tr.getBoundingClientRect().height;
    const mean = Math.round(sum / drawn.length);
    const w = wide.current.clientWidth;
    const resized = width.current !== 0 && w !== width.current;
    width.current = w;
    if (!resized && Math.abs(mean - estimate.current) < 2) return;
    if (resized) {
      const shown = new Set<unknown>(Array.from(drawn, (tr) => rows[Number(tr.dataset.index)]?.id));
      for (const key of [...virt.itemSizeCache.keys()]) if (!shown.has(key)) virt.itemSizeCache.delete(key);
    }
    estimate.current = mean;
    virt.measure({ keepMeasured: true });
  });

  const items = printing ? [] : virt.getVirtualItems();
  if (printing || items.length === 0) return { wide, body, drawn: printing ? rows : [], from: 0, before: 0, after: 0, measure: undefined };
  const from = items[0].index;
  return {
    wide,
    body,
    drawn: rows.slice(from, items[items.length - 1].index + 1),
    from,
    before: items[0].start - margin,
    after: virt.getTotalSize() - (items[items.length - 1].end - margin),
    measure: virt.measureElement,
  };
}
