/** Arabic source text → English text. Keys are exact, spaces and punctuation included. */
export type Dict = Readonly<Record<string, string>>;

/** A text's forms by count: keyed by plural categories, one per name of `counts`,
 *  joined by spaces. */
export type PluralForms = Readonly<Record<string, string>>;

export interface Plural {
  /** The named values the text is counted by, in the order of the form keys. */
  readonly counts: readonly string[];
  readonly en?: PluralForms;
  readonly ar?: PluralForms;
}
