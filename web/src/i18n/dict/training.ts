// Arabic → English pairs of the training and engagement screens.
import type { Dict } from './types';

export const training: Dict = {};
