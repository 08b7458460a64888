import { describe, expect, it } from 'vitest';
import { DICTIONARIES } from '../src/i18n/dict';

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
});
