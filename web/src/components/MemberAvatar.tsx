import { useState } from 'react';

import { cn } from '../lib/utils';

/** First character of each of the first two words of the trimmed name; "?" for none. */
export function initials(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  return words
    .slice(0, 2)
    .map((w) => Array.from(w)[0])
    .join('');
}

export interface MemberAvatarProps {
  name: string | null | undefined;
  photo?: string | null;
  size?: number;
  className?: string;
}

export function MemberAvatar({ name, photo, size = 36, className }: MemberAvatarProps) {
  // A photo address that no longer opens (from before a restart, or a photo changed
  // since) shows the initials instead of a broken picture, until a new address comes.
  const [failed, setFailed] = useState<string | null>(null);
  const shown = photo && failed !== photo ? photo : null;
  return (
    <span
      className={cn('avatar-tint inline-flex shrink-0 items-center justify-center overflow-hidden rounded-xl font-bold text-primary', className)}
      style={{ width: size, height: size, fontSize: size * 0.36 }}
      aria-hidden
    >
      {shown ? (
        <img src={shown} alt="" decoding="async" className="size-full object-cover" onError={() => setFailed(shown)} />
      ) : (
        initials(name)
      )}
    </span>
  );
}
