import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { initials, MemberAvatar } from '../src/components/MemberAvatar';
import { StatCard, trendPercent } from '../src/components/StatCard';
import { escapeHtml, absoluteImageUrl, printDocument } from '../src/lib/print';
import { columnWidths, DATE_FORMATS, exportCell, exportFileName, exportRows, exportSheetName, sheetSerial } from '../src/lib/exportSheet';
import { cameraErrorMessage, CameraError, openCamera } from '../src/lib/camera';
import { cardFeeOf, waSettingsOf } from '../src/frame/data';
import { refuseDefault } from '../src/frame/ChangePassword';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('member avatar and stat card', () => {
  it.each([
    ['  Ahmed   Mohamed  Ali ', 'AM'],
    ['سارة', 'س'],
    ['', '?'],
    ['   ', '?'],
  ])('initials of %j → %s', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it('shows the photo in place of initials', () => {
    const { container } = render(<MemberAvatar name="A B" photo="data:image/png;base64,x" />);
    expect(container.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,x');
    expect(container.textContent).toBe('');
  });

  it.each([
    [-12.6, '13%', 'text-red-400'],
    [0, '0%', 'text-emerald-400'],
    [41.4, '41%', 'text-emerald-400'],
  ])('trend %s shows %s', (trend, text, tone) => {
    render(
      <MemoryRouter>
        <StatCard label="L" value="1" trend={trend} />
      </MemoryRouter>,
    );
    const el = screen.getByText(text).parentElement!;
    expect(el.className).toContain(tone);
  });

  it('computes the trend percentage only against a non-zero previous value', () => {
    expect([trendPercent(120, 100), trendPercent(50, -100), trendPercent(5, 0), trendPercent(undefined, 3)]).toEqual([20, 150, undefined, undefined]);
    render(
      <MemoryRouter>
        <StatCard label="L" value="1" trend={trendPercent(1, 0)} />
      </MemoryRouter>,
    );
    expect(screen.queryByText(/%/)).toBeNull();
  });
});

describe('printing and export', () => {
  it('escapes the five dangerous characters of a printed value', () => {
    expect(escapeHtml('<img src="x" onerror=a()>&')).toBe('&lt;img src=&quot;x&quot; onerror=a()&gt;&amp;');
    expect(escapeHtml(null)).toBe('');
  });

  it.each([
    ['', ''],
    ['data:image/png;base64,AA', 'data:image/png;base64,AA'],
    ['https://x.test/a.png', 'https://x.test/a.png'],
    ['/logo.png', 'http://127.0.0.1:9/logo.png'],
  ])('image address %j → %j', (src, out) => {
    expect(absoluteImageUrl(src, 'http://127.0.0.1:9/members')).toBe(out);
  });

  it('prints a document without images after 150 ms and removes its frame 2 s later', () => {
    const calls: number[] = [];
    const pending: Array<() => void> = [];
    printDocument('<b>t</b>', '<p>x</p>', '', {
      setTimeout: (fn, ms) => {
        calls.push(ms);
        pending.push(fn);
        return 0;
      },
    });
    const frame = document.querySelector('iframe')!;
    expect(frame.contentDocument?.title).toBe('<b>t</b>');
    const print = vi.fn();
    Object.defineProperty(frame.contentWindow!, 'print', { value: print });
    pending.shift()!();
    expect(print).toHaveBeenCalled();
    pending.shift()!();
    expect(calls).toEqual([150, 2000]);
    expect(document.querySelector('iframe')).toBeNull();
  });

  it('gives a table written header row first that row as its head, so it repeats on every page', () => {
    printDocument('t', '<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table><table><tr><th>Name</th><td>Sara</td></tr></table>', '', { setTimeout: () => 0 });
    const doc = document.querySelector('iframe')!.contentDocument!;
    const [list, pairs] = Array.from(doc.querySelectorAll('table'));
    expect(list.tHead?.textContent).toBe('AB');
    expect(list.tBodies[0].rows).toHaveLength(1);
    expect(pairs.tHead).toBeNull();
    expect(doc.querySelector('style')?.textContent).toMatch(/color-scheme: light/);
    document.querySelector('iframe')!.remove();
  });

  it('builds rows under the headers, names the file and cuts the sheet name', () => {
    const cols = [
      { header: 'Name', value: (r: { n?: string; a?: number }) => r.n },
      { header: 'A rather long header', value: (r: { n?: string; a?: number }) => r.a },
    ];
    expect(exportRows([{ n: '=1+1', a: 0 }, {}], cols)).toEqual([
      ['Name', 'A rather long header'],
      [{ t: 's', v: '=1+1' }, { t: 'n', v: 0 }],
      [{ t: 's', v: '' }, { t: 's', v: '' }],
    ]);
    expect(columnWidths(cols)).toEqual([{ wch: 12 }, { wch: 24 }]);
    expect(columnWidths([{ header: 'Time', kind: 'datetime' }])).toEqual([{ wch: 20 }]);
    expect([exportFileName('members.xlsx'), exportFileName('members'), exportFileName('a.xls')]).toEqual(['members.xlsx', 'members.xlsx', 'a.xls.xlsx']);
    expect(exportSheetName('x'.repeat(40))).toHaveLength(30);
  });

  // A spreadsheet day number: whole days since 1899-12-30, the clock as its fraction.
  it.each([
    ['2025-03-05', 'date', 45721],
    ['1970-01-01', 'date', 25569],
    ['2024-02-29', 'date', 45351],
    [new Date(2025, 2, 5, 18, 0).getTime(), 'datetime', 45721.75],
    [new Date(2025, 11, 31, 23, 59, 60).getTime(), 'datetime', 46023],
    ['2025-02-30', 'date', null],
    ['05/03/2025', 'date', null],
    ['', 'date', null],
    [null, 'datetime', null],
    [0, 'datetime', null],
    ['1900-01-15', 'date', null],
  ] as const)('day number of %s as a %s: %s', (value, kind, serial) => {
    const got = sheetSerial(value, kind);
    if (serial === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(serial, 9);
  });

  it('writes dates as date cells in the language\'s format, amounts as numbers, anything else as text', () => {
    expect(exportCell('2025-03-05', 'date', 'ar')).toEqual({ t: 'n', v: 45721, z: 'dd/mm/yyyy' });
    expect(exportCell('2025-03-05', 'date', 'en')).toEqual({ t: 'n', v: 45721, z: DATE_FORMATS.en.date });
    expect(exportCell(new Date(2025, 2, 5, 6, 0).getTime(), 'datetime', 'en')).toEqual({ t: 'n', v: 45721.25, z: 'dd mmm yyyy h:mm AM/PM' });
    expect(exportCell(null, 'datetime', 'ar')).toEqual({ t: 's', v: '' });
    expect(exportCell('soon', 'date', 'ar')).toEqual({ t: 's', v: 'soon' });
    expect(exportCell(1500, undefined, 'ar')).toEqual({ t: 'n', v: 1500 });
    expect(exportCell('2025-03-05', undefined, 'ar')).toEqual({ t: 's', v: '2025-03-05' });
  });
});

describe('camera helper', () => {
  it.each([
    ['NotAllowedError', /Windows Settings/],
    ['PermissionDeniedError', /Windows Settings/],
    ['OverconstrainedError', /No camera connected/],
    ['TrackStartError', /in use by another app/],
    ['WeirdError', /won't open \(WeirdError\)/],
    ['', /won't open — try/],
  ])('%s → %s', (name, re) => {
    expect(cameraErrorMessage({ name })).toMatch(re);
  });

  it('forgets an unplugged saved camera and stops at a refused permission', async () => {
    localStorage.setItem('preferred_camera_id', 'gone');
    const tried: unknown[] = [];
    const stream = {} as MediaStream;
    vi.stubGlobal('navigator', {
      mediaDevices: {
        getUserMedia: vi.fn(async (c: MediaStreamConstraints) => {
          tried.push(c.video);
          if (tried.length === 1) throw Object.assign(new Error('x'), { name: 'OverconstrainedError' });
          return stream;
        }),
      },
    });
    expect(await openCamera()).toBe(stream);
    expect(tried).toHaveLength(2);
    expect(localStorage.getItem('preferred_camera_id')).toBeNull();

    const denied = vi.fn(async () => {
      throw Object.assign(new Error('no'), { name: 'NotAllowedError' });
    });
    vi.stubGlobal('navigator', { mediaDevices: { getUserMedia: denied } });
    await expect(openCamera('cam')).rejects.toMatchObject({ name: 'NotAllowedError' });
    expect(denied).toHaveBeenCalledTimes(1);

    vi.stubGlobal('navigator', {});
    const e = await openCamera().catch((x: unknown) => x);
    expect(e).toBeInstanceOf(CameraError);
    expect(cameraErrorMessage(e)).toBe("This computer doesn't support the camera");
  });
});

describe('data derivations', () => {
  it('fills the WhatsApp record and the card fee with their defaults', () => {
    expect(waSettingsOf({ gym_name: '', country_code: '' })).toEqual({
      countryCode: '20', mode: 'app', gymName: 'Gym Quorvel', gymPhone: '', referralDays: '7', seasonHours: '', openingHours: '',
    });
    expect(waSettingsOf({ whatsapp_mode: 'web', gym_name: 'Iron' })).toMatchObject({ mode: 'web', gymName: 'Iron' });
    expect([cardFeeOf({}), cardFeeOf({ qr_card_fee: '' }), cardFeeOf({ qr_card_fee: '50' })]).toEqual([0, 0, 50]);
  });

  it('refuses the default password before the core is asked', () => {
    expect(refuseDefault('velum847', 'velum847')).toBe('Choose a password other than velum847');
    expect(refuseDefault('other1', 'velum847')).toBeNull();
    expect(refuseDefault('x', '')).toBeNull();
  });
});
