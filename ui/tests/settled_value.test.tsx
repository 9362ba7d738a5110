// A figure beside a text being typed follows the text once the typing pauses, and shows another
// subject's own value at once.
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SETTLE_MS, useSettledValue } from '../src/ui/useSettledValue';

type Step = { after: number; value: number; subject: string; shows: number };

const CASES: { name: string; steps: Step[] }[] = [
  {
    name: 'keys closer than the pause keep the last settled figure, which follows after the pause',
    steps: [
      { after: 0, value: 10, subject: 'a', shows: 10 },
      { after: 100, value: 11, subject: 'a', shows: 10 },
      { after: SETTLE_MS - 1, value: 12, subject: 'a', shows: 10 },
      { after: SETTLE_MS - 1, value: 12, subject: 'a', shows: 10 },
      { after: 1, value: 12, subject: 'a', shows: 12 },
    ],
  },
  {
    name: 'another subject shows its own figure at once, and typing in it waits for a pause again',
    steps: [
      { after: 0, value: 10, subject: 'a', shows: 10 },
      { after: 50, value: 11, subject: 'a', shows: 10 },
      { after: 10, value: 500, subject: 'b', shows: 500 },
      { after: SETTLE_MS, value: 500, subject: 'b', shows: 500 },
      { after: 10, value: 501, subject: 'b', shows: 500 },
      { after: SETTLE_MS, value: 501, subject: 'b', shows: 501 },
    ],
  },
  {
    name: 'going back to the first subject shows its current figure, not the one it settled on',
    steps: [
      { after: 0, value: 10, subject: 'a', shows: 10 },
      { after: SETTLE_MS, value: 20, subject: 'b', shows: 20 },
      { after: SETTLE_MS, value: 13, subject: 'a', shows: 13 },
    ],
  },
];

describe('a figure that follows the typing once it pauses', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each(CASES)('$name', ({ steps }) => {
    const [first, ...rest] = steps;
    const { result, rerender } = renderHook(({ value, subject }) => useSettledValue(value, subject), {
      initialProps: { value: first.value, subject: first.subject },
    });
    expect(result.current).toBe(first.shows);
    for (const step of rest) {
      act(() => vi.advanceTimersByTime(step.after));
      rerender({ value: step.value, subject: step.subject });
      expect(result.current).toBe(step.shows);
    }
  });
});
