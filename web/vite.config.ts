/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { bundledPackages } from './scripts/bundled-packages.js';

export default defineConfig({
  plugins: [react(), tailwindcss(), bundledPackages(import.meta.dirname)],
  base: '/',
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
  },
});
