/** Arabic source text → English text. Keys are exact, spaces and punctuation included. */
export type Dict = Readonly<Record<string, string>>;
