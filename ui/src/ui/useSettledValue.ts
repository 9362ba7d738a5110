// A figure shown beside a text being typed, such as its length, that follows the text once the
// typing pauses. Drawn with every key, the source pane's character count made the page paint a
// second region in the frame that shows the typed character (the count's header, far from the
// line being typed), and the character appeared about 2 ms later (bench/README.md, "The source's
// character count").
//
// Another subject (another document) shows its own value at once. The page's one thread only.
import { useEffect, useState } from 'react';

/** How long the typing pauses before the figure follows, in ms. */
export const SETTLE_MS = 300;

export function useSettledValue<T>(value: T, subject: unknown, delayMs = SETTLE_MS): T {
  const [settled, setSettled] = useState({ value, subject });
  const current = Object.is(settled.value, value) && settled.subject === subject;
  useEffect(() => {
    if (current) return;
    const timer = setTimeout(() => setSettled({ value, subject }), delayMs);
    return () => clearTimeout(timer);
  }, [current, value, subject, delayMs]);
  return settled.subject === subject ? settled.value : value;
}
