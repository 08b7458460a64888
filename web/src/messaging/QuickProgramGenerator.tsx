// The composer's quick program: goal, level, days and weight, and which parts
// the generated text holds.
import { Wand2 } from 'lucide-react';
import { Button } from '../components/ui/button';
import { Input, inputClass } from '../components/ui/input';
import { Switch } from '../components/ui/switch';
import { t } from '../i18n';
import { QUICK_GOALS, QUICK_LEVELS, type QuickGoal, type QuickInputs, type QuickLevel } from './programText';

export function QuickProgramGenerator({ value, onChange, onGenerate }: { value: QuickInputs; onChange: (v: QuickInputs) => void; onGenerate: () => void }) {
  const set = <K extends keyof QuickInputs>(k: K, v: QuickInputs[K]) => onChange({ ...value, [k]: v });
  const field = 'space-y-1 text-xs font-medium text-muted-foreground';
  return (
    <div className="space-y-3 rounded-xl border bg-card/60 p-3" data-testid="generator">
      <div className="grid grid-cols-2 gap-3">
        <label className={field}>
          {t('الهدف')}
          <select className={inputClass} value={value.goal} name="goal" onChange={(e) => set('goal', e.target.value as QuickGoal)}>
            {QUICK_GOALS.map(([k, l]) => (
              <option key={k} value={k}>
                {t(l)}
              </option>
            ))}
          </select>
        </label>
        <label className={field}>
          {t('المستوى')}
          <select className={inputClass} value={value.level} name="level" onChange={(e) => set('level', e.target.value as QuickLevel)}>
            {QUICK_LEVELS.map(([k, l]) => (
              <option key={k} value={k}>
                {t(l)}
              </option>
            ))}
          </select>
        </label>
        <label className={field}>
          {t('أيام التمرين')}
          <select className={inputClass} value={value.days} name="days" onChange={(e) => set('days', Number(e.target.value) as QuickInputs['days'])}>
            {[3, 4, 5, 6].map((d) => (
              <option key={d} value={d}>
                {d}
              </option>
            ))}
          </select>
        </label>
        <label className={field}>
          {t('الوزن (كجم)')}
          <Input
            type="number"
            name="weight"
            inputMode="decimal"
            value={value.weight ?? ''}
            onChange={(e) => set('weight', e.target.value === '' ? null : Number(e.target.value))}
          />
        </label>
      </div>
      <div className="flex flex-wrap gap-4 text-sm">
        {(
          [
            ['workout', 'برنامج التمرين'],
            ['diet', 'النظام الغذائي والسعرات'],
            ['tips', 'نصايح'],
          ] as const
        ).map(([k, l]) => (
          <label key={k} className="flex items-center gap-2">
            <Switch checked={value[k]} onCheckedChange={(c) => set(k, c)} name={k} />
            {t(l)}
          </label>
        ))}
      </div>
      <Button variant="secondary" className="w-full" onClick={onGenerate}>
        <Wand2 className="size-4" />
        {t('توليد البرنامج')}
      </Button>
    </div>
  );
}
