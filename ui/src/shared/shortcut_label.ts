/**
 * How the global shortcut is shown: macOS calls the Alt key "Option"; Windows and Linux keep the
 * stored text ("Alt+Shift+R").
 */
export function shortcutLabel(shortcut: string, userAgent: string): string {
  const ua = userAgent.toLowerCase();
  const mac = !ua.includes('windows') && (ua.includes('mac os') || ua.includes('macintosh'));
  return mac ? shortcut.replace('Alt+', 'Option+') : shortcut;
}
