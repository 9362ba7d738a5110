// Subscribes to one back-end event for the life of the component. The subscription answers
// asynchronously, so an unmount before it lands unsubscribes as soon as it does.
import { useEffect, useRef } from 'react';

export function useBridgeEvent<E>(subscribe: (handler: (e: E) => void) => Promise<() => void>, handler: (e: E) => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let gone = false;
    let off: (() => void) | null = null;
    subscribe((e) => {
      if (!gone) latest.current(e);
    })
      .then((unsubscribe) => {
        if (gone) unsubscribe();
        else off = unsubscribe;
      })
      .catch(() => {});
    return () => {
      gone = true;
      off?.();
    };
  }, [subscribe]);
}
