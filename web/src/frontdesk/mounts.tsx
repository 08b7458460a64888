// The front desk's pieces that other screens host: the member import dialog
// of the members screen, loaded (with the spreadsheet reader) on first open and
// kept mounted after it, so its choices last while the host stays open.
import { lazy, Suspense, useState } from 'react';
import type { FrameMounts, OpenProps } from '../frame/mounts';

const ImportDialog = lazy(() => import('./MemberImportDialog'));

function MemberImportDialog(props: OpenProps & { onImported: () => void }) {
  const [opened, setOpened] = useState(props.open);
  if (props.open && !opened) setOpened(true);
  if (!opened) return null;
  return (
    <Suspense fallback={null}>
      <ImportDialog {...props} />
    </Suspense>
  );
}

export const mounts: Partial<FrameMounts> = { MemberImportDialog };
