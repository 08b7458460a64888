// The owner's first steps on the start page: what is set up already, each step
// a link to its page, hidden for good once dismissed or done.
import { useEffect, useState } from 'react';
import { Link } from 'react-router-dom';
import { CheckCircle2, Circle, Rocket, X } from 'lucide-react';
import { Button } from '../components/ui/button';
import { useBranding } from '../frame/branding';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { call } from '../lib/command';
import { readKey, writeKey } from '../lib/storage';
import { cn } from '../lib/utils';
import { SETUP_STEPS, setupDone } from './dashboard';

const HIDDEN_KEY = 'setup_checklist_hidden';

export function SetupChecklist() {
  const { loaded, packages, members, settings } = useData();
  const { shown } = useBranding();
  const [hidden, setHidden] = useState(() => readKey(HIDDEN_KEY) === '1');
  const [users, setUsers] = useState<number | null>(null);
  const show = loaded && !hidden;
  useEffect(() => {
    if (!show || users !== null) return;
    let live = true;
    call('get_users')
      .then((u) => live && setUsers(Array.isArray(u) ? u.length : 0))
      .catch(() => live && setUsers(0));
    return () => {
      live = false;
    };
  }, [show, users]);
  if (!show || users === null) return null;
  const done = setupDone({
    branded: !!(shown.logo || shown.appName),
    packages: packages.length,
    users,
    members: members.length,
    ownerPhone: settings.owner_phone,
    kioskTried: readKey('kiosk_tried') === '1',
  });
  const count = SETUP_STEPS.filter((s) => done[s.key]).length;
  if (count === SETUP_STEPS.length) return null;
  const hide = () => {
    writeKey(HIDDEN_KEY, '1');
    setHidden(true);
  };
  return (
    <section className="surface mb-5 p-4 sm:p-5" data-testid="setup-checklist">
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <h2 className="section-title">
            <Rocket className="size-4 text-primary" />
            {t('ابدأ هنا — جهّز الجيم في دقايق')}
          </h2>
          <p className="mt-1 text-sm text-muted-foreground">{t('خلصت {done} من {total} خطوات', { done: count, total: SETUP_STEPS.length })}</p>
        </div>
        <Button variant="ghost" size="sm" onClick={hide}>
          <X className="size-3.5" />
          {t('إخفاء')}
        </Button>
      </div>
      <div className="mt-3 h-2 overflow-hidden rounded-full bg-muted">
        <div className="h-full rounded-full bg-primary" style={{ width: `${Math.round((count / SETUP_STEPS.length) * 100)}%` }} />
      </div>
      <ol className="mt-4 grid gap-2 sm:grid-cols-2 xl:grid-cols-3">
        {SETUP_STEPS.map((s) => (
          <li key={s.key}>
            <Link to={s.to} className="flex items-start gap-2.5 rounded-xl border p-3 hover:bg-accent/50">
              {done[s.key] ? <CheckCircle2 className="mt-0.5 size-4 shrink-0 text-emerald-400" /> : <Circle className="mt-0.5 size-4 shrink-0 text-muted-foreground" />}
              <span className="min-w-0">
                <span className={cn('block text-sm font-semibold', done[s.key] && 'text-muted-foreground line-through')}>{t(s.title)}</span>
                <span className="block text-xs text-muted-foreground">{t(s.text)}</span>
              </span>
            </Link>
          </li>
        ))}
      </ol>
    </section>
  );
}
