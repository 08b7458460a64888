// The page of a resource whose screen has not been registered yet: its
// header and the frame's empty state saying so, so the route, the guard and
// the title already work and the page does not look broken.
import { Hammer } from 'lucide-react';
import { t } from '../i18n';
import { EmptyState } from '../components/EmptyState';
import { PageHeader } from '../components/PageHeader';
import { RESOURCE_BY_KEY } from './resources';

export default function Placeholder({ resource }: { resource: string }) {
  const r = RESOURCE_BY_KEY.get(resource);
  if (!r) return null;
  return (
    <div data-placeholder={resource}>
      <PageHeader title={r.label} description={r.description} icon={r.icon} />
      <div className="surface">
        <EmptyState
          icon={Hammer}
          level={2}
          title={t('الشاشة دي لسه مش جاهزة')}
          description={t('الصفحة دي هتشتغل في نسخة جاية من البرنامج. باقي الصفحات شغالة عادي.')}
        />
      </div>
    </div>
  );
}
