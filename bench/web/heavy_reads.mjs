// The heavy reads a busy office runs beside the door, as the interface asks them: the
// member list, the dashboard, a year's cash report and the challenges.
export function heavyReads(now = Date.now()) {
  return [
    ['get_members', {}],
    ['get_dashboard', { tzOffset: 120 }],
    ['get_cash_report', { from: now - 365 * 86_400_000, to: now, tzOffset: 120 }],
    ['get_challenges', {}],
  ];
}
