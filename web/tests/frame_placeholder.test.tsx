// A resource whose screen is not registered shows its header and says so, in the
// interface's language, instead of a broken page.
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { applyLanguage } from '../src/i18n';
import Placeholder from '../src/frame/Placeholder';

afterEach(() => {
  cleanup();
  applyLanguage('en');
});

describe('placeholder page', () => {
  it.each([
    ['en', "This screen isn't ready yet"],
    ['ar', 'الشاشة دي لسه مش جاهزة'],
  ] as const)('%s', (lang, notice) => {
    applyLanguage(lang);
    render(<Placeholder resource="dashboard" />);
    expect(screen.getByRole('heading', { level: 2, name: notice })).toBeTruthy();
    expect(document.querySelector('[data-placeholder="dashboard"] h1, [data-placeholder="dashboard"] h2')).toBeTruthy();
  });

  it('an unknown resource renders nothing', () => {
    const { container } = render(<Placeholder resource="no-such-page" />);
    expect(container.innerHTML).toBe('');
  });
});
