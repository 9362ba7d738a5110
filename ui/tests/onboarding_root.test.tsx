import { act, fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { installFakeBridge } from './fake_bridge';
import { answers, renderLoaded } from './root_fixture';

const settle = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });

describe('onboarding in the root', () => {
  it('the tour starts on step 1 after the gate; its walkthrough button completes onboarding first', async () => {
    const bridge = installFakeBridge(answers({}, { cmd_read_clipboard_text: '', cmd_redact_batch: { results: [] } }));
    await renderLoaded();
    // A tray action under the gate does nothing: the sheet neither shows nor takes Enter from the gate.
    await act(async () => window.__appEvent?.('quick-clipboard-action', 'redact'));
    await settle();
    expect(screen.getByTestId('quick-clipboard').hidden).toBe(true);
    expect(bridge.names()).not.toContain('cmd_read_clipboard_text');
    fireEvent.click(screen.getByRole('checkbox', { name: '我已阅读并同意上述免责声明' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '同意并开始使用' })));

    expect(screen.getByRole('dialog', { name: '新手引导第 1 步：导入待脱敏文档' })).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '10 秒原理演练' })));
    await settle();
    expect(screen.queryByRole('dialog', { name: /新手引导/ })).toBeNull();
    expect(screen.getByTestId('walkthrough').hidden).toBe(false);
    const saves = bridge.calls.filter((c) => c.cmd === 'cmd_save_settings').map((c) => c.args.settings);
    expect(saves.at(-1)).toMatchObject({ acceptedDisclaimerVersion: 1, onboardingCompleted: true });
  });
});

describe('quick clipboard in the root', () => {
  it('the event opens its mode on the clipboard text, blocks the shortcuts, and the session wipe empties the cache', async () => {
    let clip = '王建国';
    const mapping = { token: '〔人01〕', orig: '王建国', category: 'person', source: 'dict' };
    const bridge = installFakeBridge(
      answers(
        { acceptedDisclaimerVersion: 1, onboardingCompleted: true, globalShortcut: 'Alt+Shift+Q' },
        {
          cmd_read_clipboard_text: () => clip,
          cmd_write_clipboard_text: (a: Record<string, unknown>) => void (clip = String(a.text)),
          cmd_redact_batch: {
            results: [
              {
                docId: 'quick_clip',
                redactedText: '〔人01〕',
                segments: [{ kind: 'token', ...mapping }],
                mappings: [mapping],
                secretHits: [],
                discoveredTerms: [],
                layerStats: { dictCount: 1, regexCount: 0, modelCount: 0, lowConfidenceCount: 0 },
              },
            ],
            globalMappings: [mapping],
            discoveredTerms: [],
            activeInferenceBackends: [],
            modelWarnings: [],
          },
          cmd_restore_batch: [],
        },
      ),
    );
    await renderLoaded();
    await act(async () => window.__appEvent?.('quick-clipboard-action', 'redact'));
    await settle();
    const sheet = screen.getByRole('dialog', { name: '剪贴板速脱 / 速还' });
    expect(sheet.textContent).toContain('Alt+Shift+Q');
    expect((within(sheet).getByRole('textbox') as HTMLTextAreaElement).value).toBe('王建国');
    const req = bridge.calls.find((c) => c.cmd === 'cmd_redact_batch')!.args.req as Record<string, unknown>;
    expect(req.docs).toEqual([{ id: 'quick_clip', name: '剪贴板速脱.txt', content: '王建国' }]);
    fireEvent.keyDown(window, { key: '3', ctrlKey: true });
    expect(screen.getByRole('tab', { name: /批量脱敏/ }).getAttribute('aria-selected')).toBe('true');
    await act(async () => fireEvent.keyDown(within(sheet).getByRole('textbox'), { key: 'Enter', ctrlKey: true }));
    await settle();
    expect(clip.startsWith('〔人01〕\n\n注：')).toBe(true);

    await act(async () => window.__appEvent?.('quick-clipboard-action', 'restore'));
    await settle();
    expect(screen.getByRole('tab', { name: '剪贴板速还 (1 条映射)' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(window, { key: 'Escape' });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '阅后即焚' })));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '剪贴板速脱', exact: true } as never)));
    await settle();
    expect(screen.getByRole('tab', { name: '剪贴板速还 (0 条映射)' })).toBeTruthy();
  });
});
