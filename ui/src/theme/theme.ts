// The theme while the application runs. The pre-paint script in index.html does the same for the
// first paint, from the one stored key.
import { useEffect, useState } from 'react';
import type { ThemeMode } from '../bridge/types';
import { THEME_STORAGE_KEY } from '../shared/constants';

export type Theme = 'light' | 'dark';

const DARK_QUERY = '(prefers-color-scheme: dark)';

export function effectiveTheme(mode: ThemeMode, systemDark: boolean): Theme {
  if (mode === 'dark') return 'dark';
  if (mode === 'light') return 'light';
  return systemDark ? 'dark' : 'light';
}

/** Writes the theme onto the page and keeps the stored key in step; storage failures are ignored. */
export function applyTheme(mode: ThemeMode, systemDark: boolean, root: HTMLElement = document.documentElement): Theme {
  const theme = effectiveTheme(mode, systemDark);
  root.setAttribute('data-theme', theme);
  try {
    if (mode === 'system') localStorage.removeItem(THEME_STORAGE_KEY);
    else localStorage.setItem(THEME_STORAGE_KEY, mode);
  } catch {
    // private mode or a full store: the preferences file still holds the theme
  }
  return theme;
}

function systemIsDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

/**
 * Follows the preference and the system colour scheme once the preferences are loaded; before that
 * the pre-paint script's choice stands (the default "system" must not wipe the stored key).
 */
export function useTheme(mode: ThemeMode, loaded: boolean): void {
  const [systemDark, setSystemDark] = useState(systemIsDark);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const mq = window.matchMedia(DARK_QUERY);
    const onChange = () => setSystemDark(mq.matches);
    mq.addEventListener('change', onChange);
    return () => mq.removeEventListener('change', onChange);
  }, []);
  useEffect(() => {
    if (loaded) applyTheme(mode, systemDark);
  }, [mode, systemDark, loaded]);
}
