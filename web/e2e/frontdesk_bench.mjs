// Benchmark (not a test): the front desk at scale in headless Chromium against
// the real program.
//   GYM_BIN=build/gym node e2e/frontdesk_bench.mjs
// 1. Scan round trip on /checkin with 1,000,000 visits: from the Enter key to the
//    result card in the page (get_member_by_qr, log_checkin, render), median and
//    worst of 30 scans 1 s apart; again back to back while member-list loads (what
//    the 60 s reload sends) run against the core at the same time.
// 2. Import of 10,000 rows from the member import dialog (where the members
//    screen hosts it): from the Import click to the result view.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as XLSX from '@e965/xlsx';
import { invoke, withApp } from './harness.mjs';
import { record } from '../../bench/web/report.mjs';
import { sql } from './frame_util.mjs';
import { day, openAs, prepare } from './frontdesk_helpers.mjs';

const MEMBERS = 2000;
const VISITS = 1_000_000;
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, worst ${s[s.length - 1].toFixed(1)} ms (n=${s.length})`;
};

async function timedScans(page, phones, gapMs) {
  const out = [];
  const input = page.getByLabel(/^(Member code or mobile number|كود العضو أو رقم الموبايل)$/);
  for (const phone of phones) {
    await input.fill(phone);
    const ms = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const el = document.getElementById('checkin-code');
          let t0 = 0;
          const obs = new MutationObserver(() => {
            const r = document.querySelector('[data-testid="scan-result"] [data-kind]');
            if (t0 && r) {
              obs.disconnect();
              resolve(performance.now() - t0);
            }
          });
          obs.observe(document.body, { childList: true, subtree: true });
          t0 = performance.now();
          el.form.requestSubmit();
        }),
    );
    out.push(ms);
    // Each success reloads the member list; at the door scans come seconds apart.
    await page.waitForTimeout(gapMs);
  }
  return out;
}

await withApp(async ({ gym, page }) => {
  // The loopback host drops an idle keep-alive connection while the seeding runs.
  const retry = async (f) => {
    try {
      return await f();
    } catch {
      return f();
    }
  };
  const { token } = await prepare(gym, 'en');
  const rows = Array.from({ length: MEMBERS }, (_, i) => ({ fullName: `Bench Member ${i}`, phone: `011${String(10000000 + i)}`, endDate: day(60) }));
  await invoke(gym, 'import_members', { token, rows, recordPayments: false });
  const yesterday = new Date();
  yesterday.setHours(0, 0, 0, 0);
  const t = Date.now();
  sql(
    gym,
    `CREATE TEMP TABLE ids AS SELECT id, row_number() OVER (ORDER BY id) AS rn FROM members;
     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${VISITS - 1})
     INSERT INTO attendance_logs (member_id, timestamp, method)
       SELECT ids.id, ${yesterday.getTime() - 1} - n.i * 60000, 'barcode' FROM n JOIN ids ON ids.rn = (n.i % ${MEMBERS}) + 1;`,
  );
  console.log(`seeded ${VISITS} visits in ${Date.now() - t} ms`);

  await retry(() => invoke(gym, 'get_settings', { token }));
  await openAs(page, gym, token, '/checkin');
  await page.locator('h1').first().waitFor();
  const phones = (from) => Array.from({ length: 30 }, (_, i) => `011${String(10000000 + from + i * 7)}`);
  const alone = await timedScans(page, phones(0), 1000);
  record('frontdesk.scan', alone);
  console.log('scan round trip:', stats(alone));

  // The same while member-list loads keep the core busy.
  let loading = true;
  const loads = (async () => {
    let n = 0;
    while (loading) {
      await page.evaluate((tk) => fetch('/invoke/get_members', { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' }, body: JSON.stringify({ token: tk }) }).then((r) => r.text()), token);
      n += 1;
    }
    return n;
  })();
  const during = await timedScans(page, phones(1000), 0);
  loading = false;
  record('frontdesk.scan_during_loads', during);
  console.log(`scan round trip during member loads (${await loads} loads):`, stats(during));

  // Import of 10,000 rows from the dialog.
  await openAs(page, gym, token, '/members');
  await page.locator('h1').first().waitFor();
  const button = page.getByRole('button', { name: /^(Import|استيراد)$/ });
  if ((await button.count()) === 0) {
    console.log('import: skipped (no members screen with the Import button here)');
    return;
  }
  const dir = mkdtempSync(join(tmpdir(), 'gym-bench-'));
  const path = join(dir, 'ten-thousand.xlsx');
  const wb = XLSX.utils.book_new();
  const aoa = [['Name', 'Mobile', 'Price', 'Paid']];
  for (let i = 0; i < 10_000; i++) aoa.push([`Imported ${i}`, `012${String(10000000 + i)}`, '300', '300']);
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(aoa), 'S');
  writeFileSync(path, XLSX.write(wb, { type: 'buffer', bookType: 'xlsx' }));
  await button.click();
  const t1 = Date.now();
  await page.getByLabel(/Choose an Excel or CSV file|اختار ملف Excel أو CSV/).setInputFiles(path);
  const go = page.getByRole('button', { name: /^(Import 10000 members|استيراد 10000 عضو)$/ });
  await go.waitFor();
  const t2 = Date.now();
  await go.click();
  await page.getByTestId('import-result').waitFor({ timeout: 60000 });
  record('frontdesk.import_10k', Date.now() - t1);
  console.log(`import 10,000 rows: file read and preview ${t2 - t1} ms, import click to result ${Date.now() - t2} ms`);
});
