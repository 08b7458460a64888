// axe-core's WCAG 2 A and AA rules over every route in the dark theme, the default.
import { auditTests } from './frame_a11y_util.mjs';

// Red: white on it reads 3.8:1, so the text on the brand colour turns dark.
auditTests('dark', '#ef4444');
