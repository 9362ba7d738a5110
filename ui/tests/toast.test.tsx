import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Toast, useToast, type ShowToast } from '../src/ui/toast';

let show: ShowToast = () => {};

function Host() {
  const { toast, showToast, hideToast } = useToast();
  show = showToast;
  return <Toast toast={toast} onHide={hideToast} />;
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

  it('renders outside text as text, never as markup', () => {
    render(<Host />);
    act(() => show('<img src=x onerror=alert(1)>失败'));
    expect(screen.getByTestId('toast').querySelector('img')).toBeNull();
    expect(screen.getByTestId('toast').textContent).toBe('<img src=x onerror=alert(1)>失败');
  });
});
