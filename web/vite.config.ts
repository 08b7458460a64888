/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { bundledPackages } from './scripts/bundled-packages.js';

export default defineConfig({
  plugins: [react(), tailwindcss(), bundledPackages(import.meta.dirname)],
  base: '/',
  // public/'s own files together with the fonts and face models copied out of their
  // packages (scripts/copy-assets.mjs, run before every build and dev server).
  publicDir: 'generated/public',
  server: { port: 8080, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The face library alone is over a megabyte; size warnings say nothing useful here.
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    // ctest runs these beside the browser tests: a jsdom render can take seconds then.
    testTimeout: 20_000,
  },
});
