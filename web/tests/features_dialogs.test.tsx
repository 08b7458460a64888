// The dialogs that other areas' screens host, rendered with the loaded data and
// the command call replaced (their hosts are browser-tested with them).
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';

const calls: Array<[string, unknown]> = [];
let families: unknown[] = [];
vi.mock('../src/lib/command', () => ({
  call: vi.fn(async (name: string, args: unknown) => {
    calls.push([name, args]);
    if (name === 'get_families') return families;
    if (name === 'save_family') return 'fam-1';
    return null;
  }),
}));
const members = [
  { id: 'm1', fullName: 'Karim Adel', phoneNumber: '01011112222', photo: null },
  { id: 'm2', fullName: 'Mona Samir', phoneNumber: '01033334444', photo: null },
];
const reloadMembers = vi.fn(async () => undefined);
vi.mock('../src/frame/data', () => ({
  useData: () => ({ members, membersById: new Map(members.map((m) => [m.id, m])), reloadMembers, wa: { countryCode: '20', mode: 'app', gymName: 'Gym' } }),
}));

const { FamilyGroupsDialog } = await import('../src/features/FamilyGroups');

afterEach(() => {
  cleanup();
  calls.length = 0;
});

describe('family groups dialog', () => {
  it('saves only with a name and two members, then reloads groups and members', async () => {
    render(<FamilyGroupsDialog open onOpenChange={() => undefined} />);
    await screen.findByText('No groups yet');
    fireEvent.click(screen.getByRole('button', { name: /New group/ }));
    const save = screen.getByRole('button', { name: 'Save' });
    fireEvent.change(screen.getByPlaceholderText('e.g. The Smith family'), { target: { value: 'Adel family' } });
    const search = screen.getByLabelText('Add a member by name or mobile');
    fireEvent.change(search, { target: { value: 'KARIM' } });
    fireEvent.click(await screen.findByRole('option', { name: /Karim Adel/ }));
    expect((save as HTMLButtonElement).disabled).toBe(true);
    // A chosen member is not offered again.
    fireEvent.change(search, { target: { value: '010' } });
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual([expect.stringContaining('Mona Samir')]);
    fireEvent.click(screen.getByRole('option', { name: /Mona Samir/ }));
    expect((save as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(save);
    await waitFor(() => expect(calls.some(([n]) => n === 'save_family')).toBe(true));
    expect(calls.find(([n]) => n === 'save_family')![1]).toEqual({ id: null, name: 'Adel family', discountPct: 10, memberIds: ['m1', 'm2'] });
    await waitFor(() => expect(reloadMembers).toHaveBeenCalled());
  });

  it('shows the discount and debt chips and deletes at once', async () => {
    families = [
      { id: 'f1', name: 'Adel family', discountPct: 15, members: [
        { id: 'm1', name: 'Karim Adel', phone: '', endDate: '2026-02-01', remaining: 150 },
        { id: 'm2', name: 'Mona Samir', phone: '', endDate: '2026-03-01', remaining: 50 },
      ] },
    ];
    render(<FamilyGroupsDialog open onOpenChange={() => undefined} />);
    await screen.findByText('15% off');
    expect(screen.getByText(/^Owe 200/)).toBeTruthy();
    expect(screen.getByText('Karim Adel • until 2026-02-01')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(calls).toContainEqual(['delete_family', { id: 'f1' }]));
  });
});
