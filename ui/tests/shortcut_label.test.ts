import { describe, expect, it } from 'vitest';
import { shortcutLabel } from '../src/shared/shortcut_label';

describe('shortcut label', () => {
  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'Alt+Shift+R'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Alt+Shift+R'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', 'Option+Shift+R'],
  ])('on %s', (ua, label) => {
    expect(shortcutLabel('Alt+Shift+R', ua)).toBe(label);
  });

  it('writes only the first Alt as Option', () => {
    expect(shortcutLabel('Ctrl+Alt+Alt+K', 'Macintosh')).toBe('Ctrl+Option+Alt+K');
  });
});
