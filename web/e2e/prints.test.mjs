// Every print on paper. Each printable page (the reports' seven tabs, the cash box's
// shift and period count, the day passes, the receipt) and each printed document (the
// member's monthly report, the contract, the gift card, the payout statement, the staff
// attendance, the program printouts) is printed to PDF in both languages and both themes,
// with background graphics on as the print dialog's option, and read back with poppler:
// every column's header and every row's last cell on paper, the header again on each page
// a long table runs over, no control's or other screen's text, no word drawn over another,
// white pages in the interface's fonts, and the gym's logo where the document shows one.
// The gym is large enough for the long tables to run over several pages, and the day
// passes and the movements past the counts where their tables draw only the rows in view.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, pickMember, prepareGym } from './admin_helpers.mjs';
import { sql, useLocalDist } from './frame_util.mjs';

const SHOTS = process.env.PRINTS_SHOTS;
const SUBSCRIBERS = 50;
const PASSES = 160;
// Day passes, subscriptions and these make the cash box's movements pass 300 rows.
const OTHER_INCOMES = 100;

const pad = (n) => String(n).padStart(2, '0');
const day = (offset = 0) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
const num = (i) => String(i).padStart(3, '0');

// ---------------------------------------------------------------- reading paper back

// poppler reads some of an Arabic font's letter pairs (its ligatures) back in the other
// order, splits words and moves marks: text is compared without blanks, bidi controls,
// marks or tatweel, and an Arabic needle also matches a permutation of its own letters.
const STRIP = /[\s\u00ad\u061c\u0640\u064b-\u065f\u0670\u200b-\u200f\u202a-\u202e\u2066-\u2069\ufeff]/g;
const flat = (s) => s.normalize('NFKC').replace(STRIP, '');
const ARABIC = /[\u0600-\u06ff]/;

/** How many times `needle` is on paper (`hay` already flattened), without overlaps;
 *  `anagrams` from this many letters on (a short one can be met across two words). */
function count(hay, needle, anagrams = 1) {
  const n = flat(needle);
  if (!n) return Infinity;
  const exact = hay.split(n).length - 1;
  if (exact > 0 || !ARABIC.test(n) || n.length < anagrams) return exact;
  const want = new Map();
  for (const c of n) want.set(c, (want.get(c) ?? 0) + 1);
  const have = new Map();
  let off = want.size; // letters whose count in the window differs from the needle's
  const bump = (c, d) => {
    const before = (have.get(c) ?? 0) === (want.get(c) ?? 0);
    have.set(c, (have.get(c) ?? 0) + d);
    const after = (have.get(c) ?? 0) === (want.get(c) ?? 0);
    if (before && !after) off += 1;
    if (!before && after) off -= 1;
  };
  let found = 0;
  let start = 0;
  for (let i = 0; i < hay.length; i++) {
    bump(hay[i], 1);
    if (i - start >= n.length) bump(hay[start++], -1);
    if (i - start + 1 === n.length && off === 0) {
      found += 1;
      for (let j = start; j <= i; j++) bump(hay[j], -1);
      start = i + 1;
    }
  }
  return found;
}

/** How many times every word of `text` is on paper, a word being a run of letters or
 *  of digits: a cell's words wrap onto lines of their own, read back between the other
 *  cells of its row, and poppler reverses a number's parts inside Arabic ("60-75"). */
const words = (hay, text) => Math.min(...(text.normalize('NFKC').match(/[\p{L}\p{M}]+|\p{N}+/gu) ?? [text]).map((w) => count(hay, w)));

/** The PDF's pages: text, words with their boxes, the share of white pixels in all and
 *  in the margins, and the fonts and images the file holds. */
function readPdf(buffer, name) {
  const dir = mkdtempSync(join(tmpdir(), 'print-'));
  try {
    const file = join(dir, 'print.pdf');
    writeFileSync(file, buffer);
    const run = (cmd, args) => execFileSync(cmd, args, { maxBuffer: 64 << 20 }).toString();
    const pageCount = Number(/Pages:\s+(\d+)/.exec(run('pdfinfo', [file]))[1]);
    const bbox = run('pdftotext', ['-bbox', file, '-']);
    const pages = bbox.split('<page ').slice(1).map((chunk) => {
      const [, w, h] = /width="([\d.]+)" height="([\d.]+)"/.exec(chunk);
      const words = [...chunk.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map((m) => ({
        x0: +m[1], y0: +m[2], x1: +m[3], y1: +m[4], text: m[5].replace(/&amp;/g, '&').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"'),
      }));
      return { width: +w, height: +h, words };
    });
    assert.equal(pages.length, pageCount);
    // The words' boxes come in drawing order, right-to-left words reversed: the text
    // itself is read in reading order.
    run('pdftotext', [file, '-'])
      .split('\f')
      .slice(0, pageCount)
      .forEach((t, i) => (pages[i].text = flat(t)));
    run('pdftoppm', ['-gray', '-r', '24', file, join(dir, 'g')]);
    readdirSync(dir).filter((f) => f.endsWith('.pgm')).sort().forEach((f, i) => (pages[i].paper = whiteness(readFileSync(join(dir, f)))));
    if (SHOTS) {
      mkdirSync(SHOTS, { recursive: true });
      run('pdftoppm', ['-png', '-r', '70', file, join(SHOTS, name)]);
      writeFileSync(join(SHOTS, `${name}.pdf`), buffer);
    }
    const fonts = run('pdffonts', [file]);
    const images = run('pdfimages', ['-list', file]).split('\n').slice(2).filter((l) => l.trim()).length;
    return { pages, text: pages.map((p) => p.text).join(''), fonts, images };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Share of near-white pixels of a grey page (P5), over the page and over its margins (the outer 10 mm). */
function whiteness(pgm) {
  const m = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(pgm.toString('latin1'));
  const [w, h] = [+m[1], +m[2]];
  const px = pgm.subarray(m[0].length);
  const edge = Math.round((10 / 25.4) * 24);
  let white = 0;
  let margin = 0;
  let marginWhite = 0;
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const v = px[y * w + x] >= 235;
      white += v;
      if (x < edge || y < edge || x >= w - edge || y >= h - edge) {
        margin += 1;
        marginWhite += v;
      }
    }
  return { white: white / (w * h), margin: marginWhite / margin };
}

/** Words of one page whose boxes cover each other: text drawn over text. */
function overlaps(page) {
  const words = page.words.filter((w) => w.x1 - w.x0 > 0.5 && w.y1 - w.y0 > 0.5).sort((a, b) => a.y0 - b.y0);
  const found = [];
  for (let i = 0; i < words.length; i++) {
    const a = words[i];
    for (let j = i + 1; j < words.length && words[j].y0 < a.y1; j++) {
      const b = words[j];
      const ix = Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0);
      const iy = Math.min(a.y1, b.y1) - Math.max(a.y0, b.y0);
      if (ix <= 0 || iy <= 0) continue;
      const small = Math.min((a.x1 - a.x0) * (a.y1 - a.y0), (b.x1 - b.x0) * (b.y1 - b.y0));
      if ((ix * iy) / small > 0.4) found.push(`"${a.text}" / "${b.text}"`);
    }
  }
  return found;
}

// ---------------------------------------------------------------- what must be on paper

/**
 * Read in the page (print media on) from the printed part `root` (the print area, the
 * main area or a document's body): each table's headers and its rows' last cells (what a
 * "no-print" class leaves out excepted; text as written, so a column the rules hide
 * still counts), and the texts that must stay off paper: controls, "no-print" parts and
 * everything outside the printed part, less whatever the printed part itself says.
 */
function expectations(rootSelector) {
  const root = document.querySelector(rootSelector);
  if (!root) throw new Error('no ' + rootSelector);
  const clean = (s) => (s ?? '').replace(/\s+/g, ' ').trim();
  // An element's text as written, its elements' texts apart (as they are on paper).
  const text = (el) => {
    const parts = [];
    const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    while (walk.nextNode()) parts.push(walk.currentNode.data);
    return clean(parts.join(' '));
  };
  const CONTROLS = 'button:not(.surface), input, select, textarea, label:has(input, select, textarea), [role=tab], [role=combobox], .no-print';
  const tables = [...root.querySelectorAll('table')]
    .filter((t) => !t.closest('.no-print'))
    .map((t) => ({
      id: t.dataset.testid ?? '',
      headers: [...t.querySelectorAll('thead th')].filter((c) => !c.closest('.no-print')).map(text).filter(Boolean),
      rows: [...t.tBodies]
        .flatMap((b) => [...b.rows])
        .filter((r) => !r.hasAttribute('aria-hidden'))
        .map((r) => [...r.cells].filter((c) => !c.classList.contains('no-print')).map(text)),
    }))
    .map((t) => ({ ...t, lasts: t.rows.map((cells) => cells.filter(Boolean).pop()).filter(Boolean) }));
  const copy = root.cloneNode(true);
  copy.querySelectorAll(CONTROLS).forEach((e) => e.remove());
  const content = clean(copy.textContent).replace(/\s/g, '');
  const off = new Set();
  const add = (s) => {
    const c = clean(s);
    if (c.replace(/\s/g, '').length >= 5 && !content.includes(c.replace(/\s/g, ''))) off.add(c);
  };
  for (const e of root.querySelectorAll(CONTROLS)) {
    if (e.matches('input, textarea')) [e.placeholder, e.value].forEach(add);
    else if (e.matches('select')) [...e.options].forEach((o) => add(o.textContent));
    else if (e.matches('.no-print, label')) e.querySelectorAll('*').forEach((x) => x.childElementCount === 0 && add(x.textContent));
    else add(e.textContent);
  }
  if (root !== document.body)
    for (const e of document.body.querySelectorAll('*')) {
      if (root.contains(e) || e.contains(root) || e.childElementCount > 0 || e.closest('script, style, template')) continue;
      add(e.textContent);
    }
  const images = [...root.querySelectorAll('img')];
  return { tables, off: [...off], images: images.length, logo: images.some((i) => /\/logo\.png$/.test(i.src)) };
}

const KEY = /01\d{9}|Locker \d{3}/;

/** Checks one print against what the page said it holds. */
function checkPaper(name, paper, want, { multiPage = [], logo = false, darkBand = false } = {}) {
  const where = (s) => `${name}: ${s}`;
  for (const [i, p] of paper.pages.entries()) {
    // The gift card's own dark header is its design: its page is still white around it.
    assert.ok(p.paper.margin > 0.97, where(`page ${i + 1}'s margins are not white (${p.paper.margin.toFixed(2)})`));
    assert.ok(p.paper.white > (darkBand ? 0.5 : 0.6), where(`page ${i + 1} is not white (${p.paper.white.toFixed(2)})`));
    const over = overlaps(p);
    assert.deepEqual(over, [], where(`page ${i + 1} draws text over text`));
  }
  assert.match(paper.fonts, /IBMPlexSans/, where('not printed in the interface font'));
  for (const t of want.tables) {
    for (const h of t.headers) assert.ok(words(paper.text, h) >= 1, where(`table ${t.id}: header "${h}" missing`));
    const tally = new Map();
    for (const l of t.lasts) tally.set(l, (tally.get(l) ?? 0) + 1);
    for (const [l, n] of tally) {
      const got = words(paper.text, l);
      assert.ok(got >= n, where(`table ${t.id}: last cell "${l}" printed ${got} times for ${n} rows`));
    }
  }
  for (const s of want.off) assert.equal(count(paper.text, s, 10), 0, where(`"${s}" printed`));
  // A long table: every page from its first row's to its last row's shows its header
  // again (a row's key: a seeded phone or note, whose first place on paper is in that table).
  for (const { id, key, pages } of multiPage) {
    const t = want.tables.find((x) => x.id === id);
    assert.ok(t, where(`no table ${id}`));
    const first = (text) => paper.pages.findIndex((p) => count(p.text, text) > 0);
    const keys = t.rows.map((cells) => KEY.exec(cells[key])?.[0]).filter(Boolean);
    assert.ok(keys.length > 0, where(`table ${id}: no row keys in ${JSON.stringify(t.rows.slice(0, 3))}`));
    const [from, to] = [first(keys[0]), first(keys.at(-1))];
    assert.ok(from >= 0 && to >= 0, where(`table ${id}: its first or last row missing`));
    const reached = paper.pages.slice(from, to + 1);
    assert.ok(reached.length >= pages, where(`table ${id} spans ${reached.length} pages, expected ${pages} or more`));
    for (const p of reached) for (const h of t.headers) assert.ok(words(p.text, h) >= 1, where(`table ${id}: header "${h}" not repeated on a page`));
  }
  if (logo) {
    assert.ok(want.logo, where('written without the logo'));
    assert.ok(paper.images >= want.images, where(`${paper.images} images on paper of ${want.images}`));
  }
}

// ---------------------------------------------------------------- the gym

async function seed(gym, lang) {
  const admin = await prepareGym(gym, lang);
  const token = admin.token;
  await invoke(gym, 'save_settings', { token, values: { gym_name: 'Iron House', contract_terms: 'The member {name} follows the gym rules.', receipt_footer: 'Thanks for coming' } });
  await invoke(gym, 'add_package', { token, package: { id: 'p1', name: 'Monthly', price: 500, durationDays: 30, notes: null, createdAt: 1, active: 1, sessions: 0, maxFreezeDays: 0 } });
  for (let i = 0; i < SUBSCRIBERS; i++) {
    const member = {
      id: `m${i}`, fullName: `Rider ${num(i)} Hassan`, gender: i % 3 ? 'male' : 'female', phoneNumber: `0101${String(i).padStart(7, '0')}`, packageId: 'p1', subscriptionPrice: 500,
      subscriptionStartDate: day(0), subscriptionEndDate: day(30), paidAmount: i % 4 ? 500 : 300, remainingAmount: i % 4 ? 0 : 200, paymentStatus: i % 4 ? 'paid' : 'partial', goal: 'strength',
    };
    await invoke(gym, 'add_member', { token, member, paymentMethod: 'cash' });
    if (i < 12) await invoke(gym, 'log_checkin', { token, memberId: member.id, method: 'manual' });
  }
  for (let i = 0; i < PASSES; i++) {
    await invoke(gym, 'add_day_pass', { token, pass: { fullName: `Guest ${num(i)}`, phone: `0109${String(i).padStart(7, '0')}`, gender: i % 2 ? 'female' : 'male', price: 40, visitDate: day(0), notes: i % 10 ? null : `Note ${num(i)}` } });
  }
  for (let i = 0; i < OTHER_INCOMES; i++) await invoke(gym, 'add_income', { token, kind: 'other', amount: 15, method: 'cash', note: `Locker ${num(i)}`, customerName: null });
  const product = (id, name, price, stock) => ({ id, name, category: 'Drinks', price, costPrice: 4, stockQuantity: stock, minStockAlert: 1, taxApplicable: 0, loyaltyPoints: 0, barcode: null, active: 1 });
  await invoke(gym, 'add_product', { token, product: product('PRD-1', 'Water', 10, 500) });
  await invoke(gym, 'add_product', { token, product: product('PRD-2', 'Protein Bar', 35, 80) });
  for (const [productId, quantity] of [['PRD-1', 3], ['PRD-2', 2]]) {
    await invoke(gym, 'checkout', { token, req: { memberId: null, customerName: null, items: [{ productId, quantity }], discount: 0, loyaltyPointsToUse: 0, paymentMethod: 'cash', note: null } });
  }
  // The documents' records.
  await invoke(gym, 'add_trainer', { token, trainer: { id: 'TRN-1', fullName: 'Coach Ali Mahmoud', specialty: null, phone: null, bio: null, active: 1, createdAt: 0 } });
  await invoke(gym, 'set_trainer_pay', { token, trainerId: 'TRN-1', commissionPct: 20, ptRate: 50, salary: 3000 });
  for (let i = 0; i < 3; i++) await invoke(gym, 'record_pt_session', { token, trainerId: 'TRN-1', memberId: 'm1', amount: 250, method: 'cash', note: null });
  const me = (await invoke(gym, 'get_users', { token }))[0].id;
  const at = (n, h) => {
    const d = new Date();
    d.setDate(d.getDate() - n);
    d.setHours(h, 5, 0, 0);
    return d.getTime();
  };
  sql(gym, [1, 2, 3, 4].map((n) => `INSERT INTO staff_attendance (id, user_id, date, check_in, check_out) VALUES ('s${n}', '${me}', '${day(-n)}', ${at(n, 9)}, ${at(n, 17)});`).join(''));
  const data = {
    days: [1, 2, 3].map((d) => ({ day: `Day ${d}`, title: `Block ${d}`, exercises: [1, 2, 3, 4].map((x) => ({ name: `Lift ${d}.${x}`, sets: '4×10', rest: '90s', weight: 40 + x, notes: '' })) })),
    meals: [{ title: 'Breakfast', time: '08:00', options: ['Oats and milk', 'Eggs and bread'] }],
    macros: { calories: 2500, protein: 150, carbs: 300, fat: 70, water: 3 },
    tips: ['Sleep eight hours'],
  };
  await invoke(gym, 'save_program', { token, program: { id: null, memberId: 'm1', title: 'Strength block', goal: 'muscle_gain', level: 'beginner', weeks: 4, startDate: day(0), isTemplate: false, data: JSON.stringify(data), notes: null, trainerId: null } });
  await invoke(gym, 'create_gift', { token, gift: { packageId: 'p1', amount: 500, buyerName: 'Aunt Mona', buyerPhone: null, recipientName: 'Nour Gift', recipientPhone: null, message: 'Happy birthday' }, method: 'cash' });
  const signature = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';
  await invoke(gym, 'sign_contract', { token, memberId: 'm1', signature, terms: 'The member Rider 001 Hassan follows the gym rules.' });
  return token;
}

// ---------------------------------------------------------------- the prints

/** Printable pages: how to open each, the printed part, and its long tables. */
const PAGES = (L) => [
  ...[
    ['Revenue', 'الإيرادات', 'staff-performance'],
    ['Subscriptions', 'الاشتراكات', 'subs-rows', [{ id: 'subs-rows', key: 3, pages: 2 }]],
    ['Day passes', 'الحصص اليومية', 'daypass-rows', [{ id: 'daypass-rows', key: 3, pages: 3 }]],
    ['Attendance', 'الحضور', 'heat-grid'],
    ['Sales', 'المبيعات', 'best-sellers'],
    ['Inventory', 'المخزن', 'stock-count'],
    ['Members', 'الأعضاء', null],
  ].map(([en, ar, ready, multiPage]) => ({
    name: `reports-${en.toLowerCase().replace(' ', '-')}`,
    path: '/reports',
    open: async (page) => {
      await page.getByTestId('report-tabs').getByRole('button', { name: L(en, ar), exact: true }).click();
      if (ready) await page.getByTestId(ready).waitFor();
      else await page.getByTestId('tab-members').locator('.recharts-wrapper').first().waitFor();
    },
    root: '.print-area',
    multiPage,
  })),
  {
    name: 'cashbox-period',
    path: '/cashbox',
    open: async (page) => {
      await page.getByRole('button', { name: L('Period count', 'جرد فترة') }).click();
      await page.getByTestId('period-picker').click();
      await page.getByRole('button', { name: L('This month', 'هذا الشهر') }).click();
      await page.getByTestId('daily').waitFor();
      await page.getByTestId('movements-scroll').waitFor();
    },
    root: '.print-area',
    multiPage: [{ id: 'movements', key: 1, pages: 3 }],
  },
  {
    name: 'cashbox-shift',
    path: '/cashbox',
    open: async (page) => {
      await page.getByRole('button', { name: L('My current shift', 'ورديتي الحالية') }).click();
      await page.getByTestId('shift-tab').getByTestId('movements').waitFor();
    },
    root: 'main',
  },
  {
    name: 'day-passes',
    path: '/day-pass',
    open: async (page) => {
      await page.getByTestId('daypasses-scroll').waitFor();
    },
    root: '.print-area',
    multiPage: [{ id: 'daypasses', key: 1, pages: 3 }],
  },
  {
    name: 'receipt',
    path: '/pos',
    open: async (page) => {
      await page.getByTestId('products').getByRole('button', { name: /Water/ }).click();
      await page.getByRole('button', { name: L('Complete sale', 'إتمام البيع') }).click();
      await page.getByTestId('receipt').waitFor();
    },
    root: '[data-testid=receipt]',
  },
];

/** Printed documents: how to make the page print each. */
const DOCUMENTS = (L) => [
  {
    name: 'monthly-report',
    path: '/members?member=m1',
    logo: true,
    open: async (page) => {
      await page.getByTestId('member-profile').getByRole('button', { name: L('More', 'المزيد'), exact: true }).click();
      await page.getByRole('menuitem', { name: L('Monthly report (PDF)', 'تقرير الشهر (PDF)') }).click();
    },
  },
  {
    name: 'contract',
    path: '/members?member=m1',
    logo: true,
    open: async (page) => {
      await page.getByTestId('member-profile').getByRole('button', { name: L('More', 'المزيد'), exact: true }).click();
      await page.getByRole('menuitem', { name: L('Subscription contract & signature', 'عقد الاشتراك والتوقيع') }).click();
      await page.getByRole('dialog').getByRole('button', { name: L('Print / PDF', 'طباعة / PDF') }).click();
    },
  },
  {
    name: 'gift-card',
    path: '/packages',
    logo: true,
    darkBand: true,
    open: async (page) => {
      await page.getByRole('button', { name: L('Gift subscriptions', 'اشتراكات الهدايا') }).click();
      await page.getByTestId('gift-list').getByRole('button', { name: L('Print', 'طباعة') }).first().click();
    },
  },
  {
    name: 'payout-statement',
    path: '/trainers',
    open: async (page) => {
      await page.getByTestId('payout-row').waitFor();
      await page.getByRole('button', { name: L('Payout statement', 'كشف القبض') }).click();
    },
  },
  {
    name: 'staff-attendance',
    path: '/users',
    open: async (page) => {
      const panel = page.locator('section', { has: page.getByTestId('staff-attendance') });
      await panel.getByTestId('staff-rows').waitFor();
      await panel.getByRole('button', { name: L('Print', 'طباعة') }).click();
    },
  },
  {
    name: 'program',
    path: '/workouts',
    logo: true,
    open: async (page) => {
      await page.getByTestId('program-card').first().getByRole('button', { name: L('Track', 'متابعة') }).click();
      await page.getByTestId('program-tracker').getByRole('button', { name: L('Print', 'طباعة'), exact: true }).click();
    },
  },
  {
    name: 'program-generator',
    path: '/workouts',
    logo: true,
    open: async (page) => {
      await pickMember(page, page.locator('button[name=member-picker]'), 'Rider 002', 'Rider 002 Hassan');
      await page.getByRole('button', { name: L('Personal program generator', 'مولّد برنامج شخصي') }).click();
      const gen = page.getByTestId('program-generator');
      await gen.locator('input[name=age]').fill('30');
      await gen.locator('input[name=weight]').fill('80');
      await gen.locator('input[name=height]').fill('180');
      await gen.getByTestId('generator-figures').waitFor();
      await gen.getByRole('button', { name: L('Print / PDF', 'طباعة / PDF') }).click();
    },
  },
];

// The printing frame's print is caught: the page records the document it would print.
function catchPrints() {
  window.__printed = [];
  new MutationObserver(() => {
    for (const f of document.querySelectorAll('iframe[aria-hidden=true]')) {
      if (f.__caught || !f.contentWindow) continue;
      f.__caught = true;
      f.contentWindow.print = () => window.__printed.push(f.contentDocument.documentElement.outerHTML);
    }
  }).observe(document, { childList: true, subtree: true });
}

const pdfOptions = { printBackground: true, preferCSSPageSize: true };

for (const lang of ['en', 'ar']) {
  const L = (en, ar) => (lang === 'en' ? en : ar);
  test(`${lang}: every page and document prints whole, clean and white, dark theme and light`, { timeout: 400000 }, async () => {
    await withApp(async ({ gym, browser }) => {
      const token = await seed(gym, lang);
      for (const theme of ['dark', 'light']) {
        const context = await browser.newContext({ viewport: { width: 1366, height: 900 } });
        await context.addInitScript((mode) => localStorage.setItem('ui_prefs', JSON.stringify({ mode })), theme);
        await context.addInitScript(catchPrints);
        const page = await context.newPage();
        await useLocalDist(page);
        let at = '';
        for (const p of PAGES(L)) {
          const name = `${lang}-${theme}-${p.name}`;
          if (at !== p.path) await openAs(page, gym, token, p.path);
          at = p.path;
          assert.equal(await page.evaluate(() => document.documentElement.classList.contains('light')), theme === 'light');
          await p.open(page);
          await page.emulateMedia({ media: 'print' });
          // A table that draws only the rows in view gives way to the whole one.
          await page.waitForFunction(() => !document.querySelector('[data-testid$="-scroll"]'));
          const want = await page.evaluate(expectations, p.root);
          const paper = readPdf(await page.pdf(pdfOptions), name);
          checkPaper(name, paper, want, p);
          await page.emulateMedia({ media: 'screen' });
          if (p.name === 'receipt') await page.keyboard.press('Escape');
        }
        for (const d of DOCUMENTS(L)) {
          const name = `${lang}-${theme}-${d.name}`;
          await openAs(page, gym, token, d.path);
          await d.open(page);
          const html = await page.waitForFunction(() => window.__printed.at(-1)).then((h) => h.jsonValue());
          // The document as the frame would print it, on a page of the same address.
          const paperPage = await context.newPage();
          await paperPage.goto(gym.url + '/robots.txt');
          await paperPage.evaluate((h) => {
            document.open();
            document.write(h);
            document.close();
          }, html);
          await paperPage.evaluate(async () => {
            await Promise.all([...document.images].map((i) => i.decode().catch(() => {})));
            await document.fonts.ready;
          });
          await paperPage.emulateMedia({ media: 'print' });
          const want = await paperPage.evaluate(expectations, 'body');
          const paper = readPdf(await paperPage.pdf(pdfOptions), name);
          await paperPage.close();
          checkPaper(name, paper, want, d);
        }
        await context.close();
      }
    });
  });
}
