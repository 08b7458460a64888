import { describe, expect, it } from 'vitest';
import { DICT, DICTIONARIES, PLURALS } from '../src/i18n/dict';

const placeholders = (s: string) => [...s.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]);

describe('UI dictionary', () => {
  const rows = DICTIONARIES.flatMap(([file, d]) => Object.entries(d).map(([ar, en]) => ({ file, ar, en })));

  it('has a non-empty English value with the same placeholders, each at most once', () => {
    const bad = rows.filter(({ ar, en }) => {
      if (typeof en !== 'string' || en.trim() === '') return true;
      const k = placeholders(ar);
      const v = placeholders(en);
      return new Set(v).size !== v.length || [...new Set(k)].sort().join() !== [...v].sort().join();
    });
    expect(bad).toEqual([]);
  });

  it('gives a key found in two files the same English in both', () => {
    const seen = new Map<string, { file: string; en: string }>();
    const conflicts: string[] = [];
    for (const { file, ar, en } of rows) {
      const prev = seen.get(ar);
      if (prev && prev.en !== en) conflicts.push(`${ar}: ${prev.file}="${prev.en}" vs ${file}="${en}"`);
      else seen.set(ar, { file, en });
    }
    expect(conflicts).toEqual([]);
  });

  it('holds every count text as a key; each form names real categories and keeps the placeholders', () => {
    const bad: string[] = [];
    for (const [key, p] of PLURALS) {
      const own = placeholders(key);
      if (!DICT.has(key)) bad.push(`${key}: not a dictionary key`);
      if (p.counts.length === 0 || (own.length > 0 && p.counts.some((c) => !own.includes(c)))) bad.push(`${key}: counts ${p.counts}`);
      for (const lang of ['en', 'ar'] as const) {
        const cats = new Set(new Intl.PluralRules(lang).resolvedOptions().pluralCategories as string[]);
        for (const [k, form] of Object.entries(p[lang] ?? {})) {
          const ks = k.split(' ');
          if (ks.length !== p.counts.length || ks.some((c) => !cats.has(c))) bad.push(`${key}: ${lang} form "${k}"`);
          if ([...placeholders(form)].sort().join() !== [...own].sort().join()) bad.push(`${key}: ${lang} form "${k}" placeholders`);
        }
      }
    }
    expect(bad).toEqual([]);
  });
});
