import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { applyLanguage } from '../src/i18n';
import type { Member } from '../src/lib/types';

const calls: string[] = [];
const templates = [
  { id: 't1', category: 'renewal', title: 'Renew A', body: 'Renew {first_name}', isSystem: true, createdAt: 0 },
  { id: 't2', category: 'welcome', title: 'Welcome A', body: 'Welcome {first_name}', isSystem: true, createdAt: 0 },
];
let openFails = false;
vi.mock('../src/lib/command', () => ({
  call: async (name: string) => {
    calls.push(name);
    if (name === 'open_external' && openFails) throw new Error('no opener');
    return name === 'get_templates' ? templates : null;
  },
  errorMessage: (e: unknown) => String(e),
}));
let perms = new Set(['messages:create', 'messages:edit']);
vi.mock('../src/frame/auth', () => ({
  useAuth: () => ({ hasPermission: (r: string, a: string) => perms.has(`${r}:${a}`) }),
}));
vi.mock('../src/frame/data', () => ({
  useData: () => ({
    settings: {},
    packagesById: new Map(),
    wa: { countryCode: '20', mode: 'app', gymName: 'Iron', gymPhone: '', referralDays: '7', seasonHours: '', openingHours: '' },
  }),
}));

const notices: Array<{ title: unknown; description?: unknown }> = [];
vi.mock('../src/components/toast', () => ({ toast: (n: { title: unknown }) => notices.push(n) }));

const { WhatsAppComposer } = await import('../src/messaging/Composer');

const m = (id: string, fullName: string, phoneNumber: string) =>
  ({ id, fullName, phoneNumber, subscriptionEndDate: '', goal: null, photo: null }) as unknown as Member;

afterEach(() => {
  cleanup();
  calls.length = 0;
  openFails = false;
  perms = new Set(['messages:create', 'messages:edit']);
  applyLanguage('ar');
});

describe('WhatsApp composer', () => {
  it('marks a 6-digit phone invalid and offers the other two', async () => {
    applyLanguage('en');
    render(
      <WhatsAppComposer
        open
        onOpenChange={() => undefined}
        members={[m('a', 'Adel Amin', '01011111111'), m('b', 'Short', '123456'), m('c', 'Carl', '01033333333')]}
        defaultCategory="welcome"
        defaultTemplateTitle="No such title"
      />,
    );
    await waitFor(() => expect((screen.getByTestId('composer-text') as HTMLTextAreaElement).value).toBe('Welcome {first_name}'));
    expect(screen.getByTestId('valid-count').textContent).toBe('2 valid numbers');
    expect(screen.getByText('1 invalid number')).toBeTruthy();
    expect(screen.getByTestId('composer-start').textContent?.replace(/\s+/g, ' ').trim()).toBe('Start sending to 2 members');
    expect(screen.getByTestId('preview-text').textContent).toBe('Welcome Adel');
    fireEvent.click(screen.getByTestId('composer-start'));
    expect(screen.getByTestId('queue-progress').textContent).toBe('0 of 2 done');
  });

  it('hides "Save as template" without messages:edit and disables it on a blank text', async () => {
    applyLanguage('en');
    const { rerender } = render(<WhatsAppComposer open onOpenChange={() => undefined} members={[m('a', 'Adel', '01011111111')]} defaultCategory="birthday" />);
    await waitFor(() => expect(calls).toContain('get_templates'));
    const save = screen.getByRole('button', { name: 'Save as template' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    expect(screen.getByRole('heading', { name: 'WhatsApp message to Adel' })).toBeTruthy();
    perms = new Set(['messages:create']);
    rerender(<WhatsAppComposer open onOpenChange={() => undefined} members={[m('a', 'Adel', '01011111111')]} defaultCategory="birthday" />);
    expect(screen.queryByRole('button', { name: 'Save as template' })).toBeNull();
  });

  it('counts the chat opened on the last member when the queue finishes', async () => {
    applyLanguage('en');
    notices.length = 0;
    render(
      <WhatsAppComposer open onOpenChange={() => undefined} members={[m('a', 'Adel', '01011111111'), m('b', 'Basma', '01022222222')]} defaultCategory="renewal" />,
    );
    await waitFor(() => expect((screen.getByTestId('composer-text') as HTMLTextAreaElement).value).toBe('Renew {first_name}'));
    fireEvent.click(screen.getByTestId('composer-start'));
    fireEvent.click(screen.getByTestId('queue-open'));
    await waitFor(() => expect(screen.getByTestId('queue-current').textContent).toContain('Basma'));
    fireEvent.click(screen.getByTestId('queue-open'));
    await waitFor(() => expect(screen.getByTestId('queue-finished')).toBeTruthy());
    expect(notices.at(-1)).toEqual({ title: 'Sending finished 🎉', description: '2 chats opened' });
    expect(calls.filter((c) => c === 'open_external')).toHaveLength(2);
    await waitFor(() => expect(calls.filter((c) => c === 'log_messages')).toHaveLength(2));
  });

  // A link that was not handed over (no opener, the new window refused) is not a sent message.
  it.each([
    { how: 'one member', members: [m('a', 'Adel', '01011111111')], button: 'composer-open' },
    { how: 'the queue', members: [m('a', 'Adel', '01011111111'), m('b', 'Basma', '01022222222')], button: 'queue-open' },
  ])('$how: a failed hand-over marks, logs and closes nothing', async ({ members, button }) => {
    applyLanguage('en');
    notices.length = 0;
    openFails = true;
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const onOpenChange = vi.fn();
    try {
      render(<WhatsAppComposer open onOpenChange={onOpenChange} members={members} defaultCategory="renewal" />);
      await waitFor(() => expect((screen.getByTestId('composer-text') as HTMLTextAreaElement).value).toBe('Renew {first_name}'));
      if (button === 'queue-open') fireEvent.click(screen.getByTestId('composer-start'));
      fireEvent.click(screen.getByTestId(button));
      await waitFor(() => expect(notices.map((n) => n.title)).toEqual(["Couldn't open WhatsApp"]));
      expect(calls.filter((c) => c === 'log_messages')).toHaveLength(0);
      expect(onOpenChange).not.toHaveBeenCalled();
      if (button === 'queue-open') {
        // Still the same member, still pending.
        expect(screen.getByTestId('queue-current').textContent).toContain('Adel');
        expect(screen.getByTestId('queue-progress').textContent).toBe('0 of 2 done');
      }
    } finally {
      open.mockRestore();
    }
  });
});
