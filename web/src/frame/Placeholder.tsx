// The page of a resource whose screen has not been registered yet: its
// header alone, so the route, the guard and the title already work.
import { PageHeader } from '../components/PageHeader';
import { RESOURCE_BY_KEY } from './resources';

export default function Placeholder({ resource }: { resource: string }) {
  const r = RESOURCE_BY_KEY.get(resource);
  if (!r) return null;
  return (
    <div className="surface p-6">
      <PageHeader title={r.label} description={r.description} icon={r.icon} />
    </div>
  );
}
