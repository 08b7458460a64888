// What the training area offers the other screens' slots.
import { createElement, lazy, Suspense } from 'react';
import type { FrameMounts } from '../frame/mounts';

const Generator = lazy(() => import('./ProgramGenerator'));

const ProgramGeneratorDialog: FrameMounts['ProgramGeneratorDialog'] = ({ member, onClose }) =>
  createElement(Suspense, { fallback: null }, createElement(Generator, { open: true, onOpenChange: (o: boolean) => !o && onClose(), member, onSaved: undefined }));

export const mounts: Partial<FrameMounts> = { ProgramGeneratorDialog };
