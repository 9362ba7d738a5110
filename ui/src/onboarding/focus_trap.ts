// Keeping the keyboard focus inside a modal that must not be left (the first-start gate).

export const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function displayed(el: HTMLElement): boolean {
  if (el.hidden || el.closest('[hidden]')) return false;
  const style = window.getComputedStyle(el);
  return style.display !== 'none' && style.visibility !== 'hidden';
}

export function focusableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(displayed);
}

/**
 * Where Tab (or Shift+Tab) sends the focus inside `container`, or undefined to let the browser
 * move it as usual. Outside the container Tab goes to the first element and Shift+Tab to the
 * last; at the ends the focus wraps around; with nothing focusable the container keeps it.
 */
export function nextTrapFocus(container: HTMLElement, active: Element | null, back: boolean): HTMLElement | undefined {
  const items = focusableIn(container);
  if (items.length === 0) return container;
  const first = items[0];
  const last = items[items.length - 1];
  if (!active || !container.contains(active) || active === container) return back ? last : first;
  if (back && active === first) return last;
  if (!back && active === last) return first;
  return undefined;
}
