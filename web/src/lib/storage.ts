// Guarded local storage. The web view's storage can refuse access (private
// mode, a full quota, a broken profile); per-computer flags are never worth
// crashing the frame for, so every read falls back and every write is best effort.

export function readKey(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeKey(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    /* best effort */
  }
}

export function removeKey(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    /* best effort */
  }
}

/** Parsed JSON under `key`, or undefined when absent, unreadable or not JSON. */
export function readJson(key: string): unknown {
  const raw = readKey(key);
  if (raw === null) return undefined;
  try {
    return JSON.parse(raw);
  } catch {
    return undefined;
  }
}
