// Arabic → English pairs of the gym operations screens.
import type { Dict } from './types';

export const operations: Dict = {};
