// Bidirectional text: Latin words, codes and numbers inside Arabic sentences
// keep their own order when each sits in its own isolate.
import { Fragment, type ReactNode } from 'react';
import { t, type Values } from '../i18n';

/** A left-to-right run (a site, a product name, a code) isolated from the sentence around it. */
export function Ltr({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <bdi dir="ltr" className={className}>
      {children}
    </bdi>
  );
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** Translates `text` and puts the given elements where its {placeholders} stand. */
export function tNodes(text: string, nodes: Readonly<Record<string, ReactNode>>, values?: Values): ReactNode[] {
  const chosen = t(text, values);
  const out: ReactNode[] = [];
  let last = 0;
  for (const m of chosen.matchAll(PLACEHOLDER)) {
    const name = m[1];
    if (!Object.prototype.hasOwnProperty.call(nodes, name)) continue;
    if (m.index > last) out.push(chosen.slice(last, m.index));
    out.push(<Fragment key={`${name}-${m.index}`}>{nodes[name]}</Fragment>);
    last = m.index + m[0].length;
  }
  if (last < chosen.length) out.push(chosen.slice(last));
  return out;
}
