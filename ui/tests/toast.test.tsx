import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Toast, useToast, type ShowToast } from '../src/ui/toast';
import { NO_TOASTS, shownToasts, toastDuration, toastReducer } from '../src/ui/toast_stack';

let show: ShowToast = () => {};

function Host() {
  const { toasts, showToast, hideToast } = useToast();
  show = showToast;
  return <Toast toasts={toasts} onHide={hideToast} />;
}

afterEach(() => {
  vi.useRealTimers();
});

describe('toast', () => {
  it.each([
    [{}, 2200],
    [{ actionLabel: '清空队列', action: () => {} }, 5000],
    [{ durationMs: 800 }, 800],
  ])('with %j it stays %i ms', (options, ms) => {
    vi.useFakeTimers();
    render(<Host />);
    act(() => show('已导出', options));
    act(() => vi.advanceTimersByTime(ms - 1));
    expect(screen.queryByTestId('toast')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByTestId('toast')).toBeNull();
  });

  it('a new toast replaces the current one and restarts the timer', () => {
    vi.useFakeTimers();
    render(<Host />);
    act(() => show('第一条'));
    act(() => vi.advanceTimersByTime(2000));
    act(() => show('第二条'));
    act(() => vi.advanceTimersByTime(2000));
    expect(screen.getByTestId('toast').textContent).toBe('第二条');
    act(() => vi.advanceTimersByTime(200));
    expect(screen.queryByTestId('toast')).toBeNull();
  });

  it('the action hides the toast first, then runs', () => {
    const seen: (string | null)[] = [];
    render(<Host />);
    act(() =>
      show('已导出 3 份', {
        actionLabel: '清空队列',
        action: () => seen.push(screen.queryByTestId('toast')?.textContent ?? null),
      }),
    );
    fireEvent.click(screen.getByRole('button', { name: '清空队列' }));
    expect(screen.queryByTestId('toast')).toBeNull();
    expect(seen).toHaveLength(1);
  });

  it('a failure stays, listed with its lines, under newer notices until it is dismissed', () => {
    vi.useFakeTimers();
    render(<Host />);
    act(() => show('2 份文件无法导入：', { failure: true, details: ['a.docx：不是有效的 ZIP 压缩包', 'b.pdf：不是常规文件'] }));
    act(() => show('已导入 1 份文档'));
    act(() => show('已复制脱敏文本'));
    act(() => vi.advanceTimersByTime(60_000));
    const [failure] = screen.getAllByTestId('toast');
    expect(screen.getAllByTestId('toast')).toHaveLength(1);
    expect(failure.getAttribute('role')).toBe('alert');
    expect([...failure.querySelectorAll('li')].map((li) => li.textContent)).toEqual([
      'a.docx：不是有效的 ZIP 压缩包',
      'b.pdf：不是常规文件',
    ]);
    act(() => show('第二个失败', { failure: true }));
    act(() => show('新提示'));
    expect(screen.getAllByTestId('toast').map((t) => t.querySelector('.toast-msg')?.textContent)).toEqual([
      '新提示',
      '2 份文件无法导入：',
      '第二个失败',
    ]);
    fireEvent.click(within(failure).getByRole('button', { name: '知道了' }));
    expect(screen.getAllByTestId('toast').map((t) => t.querySelector('.toast-msg')?.textContent)).toEqual([
      '新提示',
      '第二个失败',
    ]);
  });

  it('renders outside text as text, never as markup', () => {
    render(<Host />);
    act(() => show('<img src=x onerror=alert(1)>失败'));
    expect(screen.getByTestId('toast').querySelector('img')).toBeNull();
    expect(screen.getByTestId('toast').textContent).toBe('<img src=x onerror=alert(1)>失败');
  });
});

describe('toast stack rules', () => {
  const notice = (id: number, message = `提示${id}`) => ({ id, message });
  const failure = (id: number) => ({ id, message: `失败${id}`, failure: true });

  it('a notice replaces a notice; a failure is kept beside both, in order, until hidden by its id', () => {
    let s = toastReducer(NO_TOASTS, { type: 'shown', toast: failure(1) });
    s = toastReducer(s, { type: 'shown', toast: notice(2) });
    s = toastReducer(s, { type: 'shown', toast: failure(3) });
    s = toastReducer(s, { type: 'shown', toast: notice(4) });
    expect(shownToasts(s).map((t) => t.id)).toEqual([4, 1, 3]);
    // The old notice's timer firing late takes nothing away.
    expect(toastReducer(s, { type: 'hidden', id: 2 })).toBe(s);
    expect(shownToasts(toastReducer(s, { type: 'hidden', id: 1 })).map((t) => t.id)).toEqual([4, 3]);
  });

  it.each([
    ['a plain notice', { message: '已导出' }, 2200],
    ['one with an action', { message: '已清空', actionLabel: '撤销' }, 5000],
    ['a chosen duration', { message: '已导出', durationMs: 800 }, 800],
    ['a short list, at least as long as an action', { message: '已导入 1 份文档', details: ['a.pdf：注'] }, 5000],
    ['a long list, by its length', { message: '已导入', details: ['注'.repeat(150)] }, 153 * 60],
    ['a very long list, at most 15 s', { message: '已导入', details: ['注'.repeat(1000)] }, 15000],
    ['a failure: until dismissed', { message: '失败', failure: true, durationMs: 800 }, null],
  ])('%s stays %s ms', (_name, toast, ms) => {
    expect(toastDuration(toast)).toBe(ms);
  });
});
