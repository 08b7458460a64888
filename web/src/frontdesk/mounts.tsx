// The front desk's pieces that other screens host: the member import dialog
// of the members screen, loaded (with the spreadsheet reader) on first open.
import { lazy, Suspense } from 'react';
import type { FrameMounts, OpenProps } from '../frame/mounts';

const ImportDialog = lazy(() => import('./MemberImportDialog'));

function MemberImportDialog(props: OpenProps & { onImported: () => void }) {
  if (!props.open) return null;
  return (
    <Suspense fallback={null}>
      <ImportDialog {...props} />
    </Suspense>
  );
}

export const mounts: Partial<FrameMounts> = { MemberImportDialog };
