export type Tab = 'redact' | 'restore' | 'dict';

export type ShortcutAction =
  | 'open-settings'
  | 'tab-redact'
  | 'tab-restore'
  | 'tab-dict'
  | 'add-restore-docs'
  | 'add-redact-docs'
  | 'open-export'
  | 'export-restored'
  | 'copy-redacted'
  | 'copy-restored';

export interface KeyLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
}

export interface ShortcutContext {
  blocked: boolean;
  tab: Tab;
  tickedDocs: number;
  restoreDocs: number;
}

/** The root's keyboard shortcuts (⌘ or Ctrl held); null when the key means nothing here. */
export function shortcutAction(e: KeyLike, ctx: ShortcutContext): ShortcutAction | null {
  if (ctx.blocked || !(e.metaKey || e.ctrlKey)) return null;
  const key = e.key.toLowerCase();
  if (e.shiftKey) {
    if (key !== 'c') return null;
    if (ctx.tab === 'redact') return 'copy-redacted';
    if (ctx.tab === 'restore') return 'copy-restored';
    return null;
  }
  switch (key) {
    case ',':
      return 'open-settings';
    case '1':
      return 'tab-redact';
    case '2':
      return 'tab-restore';
    case '3':
      return 'tab-dict';
    case 'o':
      return ctx.tab === 'restore' ? 'add-restore-docs' : 'add-redact-docs';
    case 'e':
      if (ctx.tab === 'redact' && ctx.tickedDocs > 0) return 'open-export';
      if (ctx.tab === 'restore' && ctx.restoreDocs > 0) return 'export-restored';
      return null;
    default:
      return null;
  }
}
