// Placeholder root of the main interface, shown once start-up has settled the
// language; the frame (sign-in, layout, routes) replaces it.
import { textDir } from '../i18n';
import { cn } from '../lib/utils';

export default function App() {
  return (
    <main dir={textDir()} className="flex min-h-full items-center justify-center p-6">
      <div className={cn('surface shadow-elegant', 'flex flex-col items-center gap-4 px-10 py-8')}>
        <img src="/logo.png" alt="Gym Quorvel" className="size-16 rounded-2xl" />
        <h1 className="text-xl font-semibold">Gym Quorvel</h1>
      </div>
    </main>
  );
}
