// Small helpers shared by the language picker and the main interface.

type ClassValue = string | number | false | null | undefined | ClassValue[] | Record<string, unknown>;

/** Joins class names, skipping falsy ones; objects add their keys whose values are truthy. */
export function cn(...values: ClassValue[]): string {
  const out: string[] = [];
  const walk = (v: ClassValue) => {
    if (!v) return;
    if (typeof v === 'string' || typeof v === 'number') out.push(String(v));
    else if (Array.isArray(v)) v.forEach(walk);
    else for (const [k, on] of Object.entries(v)) if (on) out.push(k);
  };
  values.forEach(walk);
  return out.join(' ');
}
