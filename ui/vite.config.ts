/// <reference types="vitest/config" />
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';
import { cspPlugin } from './build-tools/csp.ts';

export default defineConfig({
  plugins: [react(), cspPlugin()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Icons stay files: the policy allows data: images, but the shell's file table expects them.
    assetsInlineLimit: 0,
    target: 'es2022',
    reportCompressedSize: false,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/setup.ts'],
    restoreMocks: true,
    // Generous: the suite also runs on small, busy CI machines.
    testTimeout: 20_000,
  },
});
