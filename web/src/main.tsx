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
  const { default: App } = await import('./frame/App');
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

void boot();
