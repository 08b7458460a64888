// axe-core's WCAG 2 A and AA rules over every route in the light theme.
import { auditTests } from './frame_a11y_util.mjs';

// Deep navy: the darkest tints behind brand-coloured text and the sign-in glow.
auditTests('light', '#1e3a8a');
