// Entry module. It settles the interface language and applies it to the
// document BEFORE the main module is imported: the label tables that module
// translates once on load must see the final language. Keep imports here to
// the language state, the dictionary and the bridge.
import { createRoot } from 'react-dom/client';
import { StrictMode } from 'react';
import './styles/index.css';
// The dictionary belongs to the entry script, ready before either module loads.
import { applyLanguage } from './i18n';
import { languageChosen, resolveLanguage } from './frame/startup';

async function boot(): Promise<void> {
  const [lang, chosen] = await Promise.all([resolveLanguage(), languageChosen()]);
  applyLanguage(lang);
  const root = createRoot(document.getElementById('root')!);
  if (!chosen) {
    const { default: LanguagePicker } = await import('./frame/LanguagePicker');
    root.render(
      <StrictMode>
        <LanguagePicker />
      </StrictMode>,
    );
    return;
  }
  const [{ default: App }, { QueryClient, QueryClientProvider }] = await Promise.all([
    import('./frame/App'),
    import('@tanstack/react-query'),
  ]);
  // One query cache for the whole interface, with the library's default options;
  // each query sets its own refresh rules.
  const queryClient = new QueryClient();
  root.render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <App />
      </QueryClientProvider>
    </StrictMode>,
  );
}

void boot();
