// Arabic → English pairs of the members and subscriptions screens.
import type { Dict } from './types';

export const members: Dict = {};
