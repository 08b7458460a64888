// Document reloads live here so tests can replace them.

export function reloadDocument(): void {
  window.location.reload();
}

/** Reloads at the current address without the `lang` override, so it cannot undo a new choice. */
export function reloadWithoutLangParam(): void {
  const url = new URL(window.location.href);
  if (!url.searchParams.has('lang')) {
    window.location.reload();
    return;
  }
  url.searchParams.delete('lang');
  window.location.replace(url.toString());
}
