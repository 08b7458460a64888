// The backups: the daily automatic copy, where the database and its copies are,
// the last automatic one, and a copy made now.
import { useCallback, useEffect, useState } from 'react';
import { Database } from 'lucide-react';
import { TitledPanel } from '../components/TitledPanel';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Switch } from '../components/ui/switch';
import { t } from '../i18n';
import { call } from '../lib/command';
import { fail, type Form } from './settingsParts';
import type { SystemInfo } from './types';

export function BackupPanel({ form, set, edit }: { form: Form; set: (k: string, v: string) => void; edit: boolean }) {
  const [info, setInfo] = useState<SystemInfo | null>(null);

  const loadInfo = useCallback(async () => {
    try {
      setInfo(await call('get_system_info'));
    } catch {
      /* leave the fields empty */
    }
  }, []);
  useEffect(() => {
    void loadInfo();
  }, [loadInfo]);

  const backup = async () => {
    try {
      const path = await call('backup_now');
      toast({ title: t('تم عمل نسخة احتياطية'), description: <span dir="ltr">{path}</span> });
      await loadInfo();
    } catch (e) {
      fail('تعذر النسخ', e);
    }
  };

  return (
    <TitledPanel title={t('النسخ الاحتياطي')} icon={Database} className="lg:col-span-2">
      <div className="space-y-4">
        <label className="flex items-center justify-between gap-4">
          <span className="text-sm">{t('نسخة احتياطية تلقائية يوميًا عند فتح البرنامج (يحتفظ بآخر 20 نسخة)')}</span>
          <Switch
            data-field="auto_backup"
            checked={form.auto_backup !== '0'}
            disabled={!edit}
            onCheckedChange={(v) => set('auto_backup', v ? '1' : '0')}
          />
        </label>
        <div className="space-y-1.5 rounded-lg bg-muted/50 p-3 text-xs text-muted-foreground" data-testid="system-info">
          <div className="flex flex-wrap gap-1.5">
            <span>{t('قاعدة البيانات:')}</span>
            <span dir="ltr" className="break-all font-mono text-foreground/90">
              {info?.dbPath ?? ''}
            </span>
          </div>
          <div className="flex flex-wrap gap-1.5">
            <span>{t('مجلد النسخ:')}</span>
            <span dir="ltr" className="break-all font-mono text-foreground/90">
              {info?.backupDir ?? ''}
            </span>
            {info?.lastBackup ? <span>{t('• آخر نسخة تلقائية: {lastBackup}', { lastBackup: `\u2066${info.lastBackup}\u2069` })}</span> : null}
          </div>
        </div>
        {edit && (
          <Button variant="outline" onClick={() => void backup()}>
            <Database className="size-4" />
            {t('نسخة احتياطية الآن')}
          </Button>
        )}
      </div>
    </TitledPanel>
  );
}
