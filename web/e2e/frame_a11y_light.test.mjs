// axe-core's WCAG 2 A and AA rules over every route in the light theme.
import { auditTests } from './frame_a11y_util.mjs';

auditTests('light');
