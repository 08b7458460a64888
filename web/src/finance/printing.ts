// Whether the page is being printed, for the tables that draw only the rows in view.
import { useEffect, useState } from 'react';
import { flushSync } from 'react-dom';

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
