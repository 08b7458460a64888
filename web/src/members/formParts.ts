// Class names and the error notice that the member form and its panels share.
import { t } from '../i18n';
import { errorMessage } from '../lib/command';
import { toast } from '../components/toast';

export const fieldLabel = 'mb-1.5 block text-sm font-medium';
export const selectClass = 'h-10 w-full rounded-lg border border-input bg-background px-3 text-sm';
export const fail = (title: string, e?: unknown) =>
  toast({ title: t(title), description: e === undefined ? undefined : errorMessage(e), variant: 'destructive' });
