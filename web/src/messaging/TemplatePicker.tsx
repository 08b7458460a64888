// The composer's template list: a search over every template, or the chips of
// the categories in use and the templates of the chosen one.
import { useMemo } from 'react';
import { Input } from '../components/ui/input';
import { t } from '../i18n';
import type { Template } from '../lib/contract';
import { cn } from '../lib/utils';
import { CATEGORY_KEYS, categoryEmoji, categoryLabel } from './whatsapp';

export function TemplatePicker({
  templates,
  search,
  onSearch,
  category,
  onCategory,
  chosenTitle,
  text,
  onChoose,
}: {
  templates: Template[];
  search: string;
  onSearch: (q: string) => void;
  category: string;
  onCategory: (c: string) => void;
  chosenTitle: string | null;
  text: string;
  onChoose: (x: Template) => void;
}) {
  const shownTemplates = useMemo(() => {
    const q = search.trim();
    if (q) return templates.filter((x) => x.title.includes(q) || x.body.includes(q));
    return templates.filter((x) => x.category === category);
  }, [templates, search, category]);
  const usedCategories = useMemo(() => CATEGORY_KEYS.filter((k) => templates.some((x) => x.category === k)), [templates]);

  return (
    <div className="space-y-3">
      <Input value={search} onChange={(e) => onSearch(e.target.value)} placeholder={t('ابحث في القوالب...')} aria-label={t('ابحث في القوالب...')} />
      <div className="flex flex-wrap gap-1.5" data-testid="category-chips">
        {usedCategories.map((k) => (
          <button
            key={k}
            type="button"
            data-category={k}
            aria-pressed={!search.trim() && category === k}
            onClick={() => {
              onCategory(k);
              onSearch('');
            }}
            className={cn(
              'rounded-full border px-2.5 py-1 text-xs transition-colors',
              !search.trim() && category === k ? 'border-primary bg-primary/15 text-primary' : 'hover:bg-accent',
            )}
          >
            {categoryEmoji(k)} {categoryLabel(k)}
          </button>
        ))}
      </div>
      <div className="max-h-56 space-y-1.5 overflow-y-auto pe-1" data-testid="template-list">
        {shownTemplates.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted-foreground">{t('لا توجد قوالب')}</p>
        ) : (
          shownTemplates.map((x) => (
            <button
              key={x.id}
              type="button"
              onClick={() => onChoose(x)}
              className={cn(
                'block w-full rounded-lg border p-2.5 text-start transition-colors hover:border-primary/40',
                chosenTitle === x.title && text === x.body && 'border-primary bg-primary/5',
              )}
            >
              <div className="text-sm font-semibold">
                {categoryEmoji(x.category)} {x.title}
              </div>
              <div className="line-clamp-2 whitespace-pre-line text-xs text-muted-foreground">{x.body}</div>
            </button>
          ))
        )}
      </div>
    </div>
  );
}
