// Drop-down menus on Radix; they follow the document direction.
import * as M from '@radix-ui/react-dropdown-menu';
import type { ComponentPropsWithoutRef } from 'react';
import { cn } from '../../lib/utils';

export const Menu = M.Root;
export const MenuTrigger = M.Trigger;

export function MenuContent({ className, sideOffset = 8, ...rest }: ComponentPropsWithoutRef<typeof M.Content>) {
  return (
    <M.Portal>
      <M.Content
        sideOffset={sideOffset}
        {...rest}
        className={cn(
          'z-50 min-w-40 overflow-hidden rounded-xl border bg-popover p-1.5 text-popover-foreground shadow-elegant data-[state=open]:animate-[fade-in_120ms_ease-out]',
          className,
        )}
      />
    </M.Portal>
  );
}

export function MenuItem({ className, ...rest }: ComponentPropsWithoutRef<typeof M.Item>) {
  return (
    <M.Item
      {...rest}
      className={cn(
        'flex cursor-default select-none items-center gap-2.5 rounded-lg px-2.5 py-2 text-sm outline-none transition-colors data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground data-[disabled]:opacity-50 [&_svg]:size-4 [&_svg]:shrink-0',
        className,
      )}
    />
  );
}

export function MenuLabel({ className, ...rest }: ComponentPropsWithoutRef<typeof M.Label>) {
  return <M.Label {...rest} className={cn('px-2.5 py-1.5 text-xs font-semibold text-muted-foreground', className)} />;
}

export function MenuSeparator({ className }: { className?: string }) {
  return <M.Separator className={cn('-mx-1.5 my-1.5 h-px bg-border', className)} />;
}
