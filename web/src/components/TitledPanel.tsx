import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { cn } from '../lib/utils';

export interface TitledPanelProps {
  title?: ReactNode;
  icon?: LucideIcon;
  actions?: ReactNode;
  children?: ReactNode;
  level?: 2 | 3 | 4;
  className?: string;
}

/** A card section: a header (with a title or actions) above a padded body. */
export function TitledPanel({ title, icon: Icon, actions, children, level = 3, className }: TitledPanelProps) {
  const H = `h${level}` as 'h3';
  return (
    <section className={cn('surface', className)}>
      {(title || actions) && (
        <div className="flex flex-wrap items-center justify-between gap-x-3 gap-y-2 border-b px-4 py-3.5 sm:px-5">
          <H className="section-title min-w-0">
            {Icon && <Icon className="size-4 shrink-0 text-primary" />}
            <span className="min-w-0 [overflow-wrap:anywhere]">{title}</span>
          </H>
          {actions && <div className="no-print flex flex-wrap items-center gap-2">{actions}</div>}
        </div>
      )}
      <div className="p-4 sm:p-5">{children}</div>
    </section>
  );
}
