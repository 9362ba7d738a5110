// An area's state outside React: a pure reducer behind `dispatch`, read at once by handlers
// (`get`) and by views through `useAreaSelector`, which renders a view again only when the part it
// selects has changed. Keystrokes dispatch here; only the views whose part changed render, never
// the root that composes the areas.
//
// One thread (the page's); listeners run synchronously inside `dispatch`, in subscription order.
import { useCallback, useRef, useSyncExternalStore } from 'react';

export interface AreaStore<S, A> {
  get(): S;
  dispatch(action: A): void;
  /** Calls `listener` after every dispatch that changed the state; answers the unsubscribe. */
  subscribe(listener: () => void): () => void;
}

export function createAreaStore<S, A>(reducer: (state: S, action: A) => S, initial: S): AreaStore<S, A> {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    dispatch(action) {
      const next = reducer(state, action);
      if (next === state) return;
      state = next;
      for (const l of [...listeners]) l();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/**
 * The part of an area's state a view shows. `select` should answer a part of the state as it is
 * (or a primitive); `equal` lets a derived value count as unchanged.
 */
export function useAreaSelector<S, A, T>(
  store: AreaStore<S, A>,
  select: (state: S) => T,
  equal: (a: T, b: T) => boolean = Object.is,
): T {
  // The newest selector (it may close over the view's props); its value is kept per state, and an
  // equal value keeps the identity of the one before, so the view does not render again.
  const chosen = useRef({ select, equal });
  chosen.current = { select, equal };
  const memo = useRef<{ state: S; select: (state: S) => T; value: T } | null>(null);
  const read = useCallback(() => {
    const state = store.get();
    const { select: pick, equal: same } = chosen.current;
    const last = memo.current;
    if (last && last.state === state && last.select === pick) return last.value;
    const fresh = pick(state);
    const value = last && same(last.value, fresh) ? last.value : fresh;
    memo.current = { state, select: pick, value };
    return value;
  }, [store]);
  return useSyncExternalStore(store.subscribe, read, read);
}
