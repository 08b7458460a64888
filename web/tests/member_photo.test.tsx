import { fireEvent, render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { MemberAvatar } from '../src/components/MemberAvatar';
import { absoluteImageUrl } from '../src/lib/print';

const ADDRESS = '/member-photo/1735200000000?v=2&k=0123456789abcdef0123456789abcdef';

describe('member photo addresses', () => {
  it('an avatar loads the address and falls back to initials when it no longer opens', () => {
    const { container, rerender } = render(<MemberAvatar name="Sara Adel" photo={ADDRESS} />);
    const img = container.querySelector('img')!;
    expect(img.getAttribute('src')).toBe(ADDRESS);
    fireEvent.error(img);
    expect(container.querySelector('img')).toBeNull();
    expect(container.textContent).toBe('SA');
    // A new address (the reloaded list) is tried again.
    const next = ADDRESS.replace('v=2', 'v=3');
    rerender(<MemberAvatar name="Sara Adel" photo={next} />);
    expect(container.querySelector('img')?.getAttribute('src')).toBe(next);
  });

  it.each([
    ['http://127.0.0.1:8123/members', `http://127.0.0.1:8123${ADDRESS}`],
    ['app://ui/members?id=1', `app://ui${ADDRESS}`],
  ])('a printed page gets the address resolved against %s', (page, out) => {
    expect(absoluteImageUrl(ADDRESS, page)).toBe(out);
  });
});
