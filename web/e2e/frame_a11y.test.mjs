// axe-core's WCAG 2 A and AA rules over every route in the dark theme, the default.
import { auditTests } from './frame_a11y_util.mjs';

auditTests('dark');
