// Arabic → English pairs of the sales and finance screens.
import type { Dict } from './types';

export const finance: Dict = {};
