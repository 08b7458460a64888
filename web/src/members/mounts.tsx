// The member form, offered to other screens (a day-pass guest becoming a member).
// Loaded on first use behind its own boundary, so the host page never blanks.
import { lazy, Suspense } from 'react';
import type { FrameMounts, MemberFormProps } from '../frame/mounts';

const LazyMemberForm = lazy(() => import('./MemberForm'));

function MemberFormSlot(props: MemberFormProps) {
  return (
    <Suspense fallback={null}>
      <LazyMemberForm {...props} />
    </Suspense>
  );
}

export const mounts: Partial<FrameMounts> = {
  MemberForm: MemberFormSlot,
};
