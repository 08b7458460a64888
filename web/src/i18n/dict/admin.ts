// Arabic → English pairs of the access control and administration screens.
import type { Dict } from './types';

export const admin: Dict = {};
