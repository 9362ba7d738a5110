import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { runAfterPaintWith } from '../src/ui/after_paint';

// jsdom draws no frames: the live redaction and restore post their requests at once here, so a
// test sees each call as soon as the change that starts it (tests/live_redaction.test.ts holds the
// order of posts after a frame).
runAfterPaintWith((fn) => fn());

afterEach(() => {
  cleanup();
  delete window.webkit;
  localStorage.clear();
});
