// The frame's tables are translated once when their module loads, so the
// Arabic interface is checked on modules loaded after Arabic is applied.
import { beforeAll, describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';

let command: typeof import('../src/lib/command');
let resources: typeof import('../src/frame/resources');

beforeAll(async () => {
  applyLanguage('ar');
  command = await import('../src/lib/command');
  resources = await import('../src/frame/resources');
});

describe('Arabic interface', () => {
  it.each([
    ['PERMISSION_DENIED:members:create', 'ليس لديك صلاحية على "الأعضاء". تواصل مع المدير.', 'members:create'],
    ['PERMISSION_DENIED:settings', 'ليس لديك صلاحية على "الإعدادات". تواصل مع المدير.', 'settings'],
    ['PERMISSION_DENIED:workouts:edit', 'ليس لديك صلاحية على "التمارين". تواصل مع المدير.', 'workouts:edit'],
  ])('%s names the page', (failure, message, detail) => {
    const e = command.toCodedError(new Error(failure));
    expect([e.message, e.code, e.detail]).toEqual([message, 'PERMISSION_DENIED', detail]);
  });

  it('titles the window with the Arabic page label', () => {
    expect(resources.documentTitle('/members', 'Gym Quorvel')).toBe('الأعضاء • Gym Quorvel');
    expect(resources.documentTitle('/workouts', 'X')).toBe('برامج التمارين • X');
  });
});
