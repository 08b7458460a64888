// Small helpers shared by the language picker and the main interface.
import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

/** Joins class names; of two conflicting utilities the later one wins (a caller's
 *  `hidden md:inline-flex` beats a component's own `inline-flex`). */
export function cn(...values: ClassValue[]): string {
  return twMerge(clsx(values));
}
