// The shared member picker: the empty choice, search by name, phone and card
// code over the whole list, and the chosen member shown and kept in view.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { MemberPicker, PICKER_SHOWN } from '../src/components/MemberPicker';
import type { Member } from '../src/lib/types';

beforeAll(() => {
  // jsdom lacks what the popover measures with and what the list scrolls with.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollIntoView ??= () => {};
});
afterEach(cleanup);

const member = (i: number, over: Partial<Member> = {}): Member =>
  ({ id: `m${i}`, fullName: `Member ${i}`, phoneNumber: `0100000${String(i).padStart(4, '0')}`, qrCode: `QR-${i}`, ...over }) as Member;
const few = [member(1, { fullName: 'Karim Adel', phoneNumber: '01011112222' }), member(2, { fullName: 'Mona Samir', phoneNumber: '01033334444' })];
const many = Array.from({ length: PICKER_SHOWN + 10 }, (_, i) => member(i));

function Host({ members, initial = '', emptySelectable, onChange }: { members: Member[]; initial?: string; emptySelectable?: boolean; onChange?: (id: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <MemberPicker
      members={members}
      value={value}
      emptySelectable={emptySelectable}
      emptyLabel="All members"
      label="Choose a member..."
      onChange={(id) => {
        setValue(id);
        onChange?.(id);
      }}
    />
  );
}

const trigger = () => screen.getByRole('combobox', { name: 'Choose a member...' });
const open = () => fireEvent.click(trigger());
const search = (q: string) => fireEvent.change(screen.getByPlaceholderText('Search by name or mobile...'), { target: { value: q } });
const options = () => screen.queryAllByRole('option').map((o) => o.textContent);

describe('member picker', () => {
  it('starts on the empty choice and finds a member by name or phone', () => {
    const onChange = vi.fn();
    render(<Host members={few} onChange={onChange} />);
    expect(trigger().textContent).toBe('All members');
    open();
    expect(options()).toEqual(['All members', 'Karim Adel01011112222', 'Mona Samir01033334444']);
    for (const [q, shown] of [
      ['mona', ['Mona Samir01033334444']],
      ['01011', ['Karim Adel01011112222']],
      ['nobody', []],
    ] as const) {
      search(q);
      expect(options()).toEqual(shown);
    }
    expect(screen.getByText('No results')).toBeTruthy();
    search('3333');
    fireEvent.click(screen.getByRole('option', { name: /Mona Samir/ }));
    expect(onChange).toHaveBeenCalledWith('m2');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(trigger().textContent).toBe('Mona Samir');
    expect(trigger().querySelector('bdi')?.textContent).toBe('Mona Samir');
  });

  it('goes back to the empty choice, unless a member must be chosen', () => {
    const onChange = vi.fn();
    render(<Host members={few} initial="m1" onChange={onChange} />);
    expect(trigger().textContent).toBe('Karim Adel');
    open();
    fireEvent.click(screen.getByRole('option', { name: 'All members' }));
    expect(onChange).toHaveBeenCalledWith('');
    expect(trigger().textContent).toBe('All members');
    cleanup();

    render(<Host members={few} emptySelectable={false} />);
    expect(trigger().textContent).toBe('All members');
    open();
    expect(options()).toEqual(['Karim Adel01011112222', 'Mona Samir01033334444']);
  });

  it('opens and picks from the keyboard', () => {
    const onChange = vi.fn();
    render(<Host members={few} onChange={onChange} />);
    fireEvent.keyDown(trigger(), { key: 'ArrowDown' });
    const search = screen.getByPlaceholderText('Search by name or mobile...');
    expect(document.activeElement).toBe(search);
    fireEvent.keyDown(search, { key: 'ArrowDown' }); // past the empty choice
    fireEvent.keyDown(search, { key: 'Enter' });
    expect(onChange).toHaveBeenCalledWith('m1');
    expect(trigger().textContent).toBe('Karim Adel');
  });

  it('lists a bounded number, keeps the chosen member in view and searches the whole list', () => {
    const last = many[many.length - 1];
    render(<Host members={many} initial={last.id} />);
    open();
    const shown = options();
    expect(shown).toHaveLength(PICKER_SHOWN + 1); // the empty choice and the first members
    expect(shown[1]).toContain(last.fullName);
    // A card code past the first page of members.
    search(last.qrCode!.toLowerCase());
    expect(options()).toEqual([`${last.fullName}${last.phoneNumber}`]);
  });
});
