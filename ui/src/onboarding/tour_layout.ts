// Where the tour's spotlight and card go: pure functions of rectangles and the window size.

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Size {
  width: number;
  height: number;
}

export type Placement = 'right' | 'left' | 'bottom' | 'top';

export const SPOT_PAD = 6;
export const CARD_GAP = 14;
export const CARD_MARGIN = 16;
export const CARD_WIDTH = 340;
export const CARD_HEIGHT = 210;

/** Keeps v between lo and hi; when hi is below lo, lo wins. */
function clamp(v: number, lo: number, hi: number): number {
  return Math.max(lo, Math.min(v, hi));
}

/** The target grown by the pad on every side and kept inside the window, in whole pixels. */
export function spotlightRect(target: Rect, win: Size): Rect {
  const left = clamp(target.left - SPOT_PAD, 4, win.width - 8);
  const top = clamp(target.top - SPOT_PAD, 4, win.height - 8);
  const right = clamp(target.right + SPOT_PAD, left + 8, win.width - 4);
  const bottom = clamp(target.bottom + SPOT_PAD, top + 8, win.height - 4);
  return { left: Math.round(left), top: Math.round(top), right: Math.round(right), bottom: Math.round(bottom) };
}

export function cardWidth(win: Size): number {
  return Math.min(CARD_WIDTH, win.width - 2 * CARD_MARGIN);
}

export interface CardPosition {
  left: number;
  top: number;
  placement: Placement;
}

interface Candidate {
  placement: Placement;
  left: number;
  top: number;
  fits: boolean;
  space: number;
}

function candidate(placement: Placement, spot: Rect, card: Size, win: Size): Candidate {
  const m = CARD_MARGIN;
  const g = CARD_GAP;
  const sideTop = clamp(spot.top, m, win.height - card.height - m);
  const centredLeft = clamp((spot.left + spot.right) / 2 - card.width / 2, m, win.width - card.width - m);
  switch (placement) {
    case 'right': {
      const left = spot.right + g;
      return { placement, left, top: sideTop, fits: left + card.width + m <= win.width, space: win.width - spot.right - 30 };
    }
    case 'left': {
      const left = spot.left - g - card.width;
      return { placement, left, top: sideTop, fits: left >= m, space: spot.left - 30 };
    }
    case 'bottom': {
      const top = spot.bottom + g;
      return { placement, left: centredLeft, top, fits: top + card.height + m <= win.height, space: win.height - spot.bottom - 30 };
    }
    case 'top': {
      const top = spot.top - g - card.height;
      return { placement, left: centredLeft, top, fits: top >= m, space: spot.top - 30 };
    }
  }
}

const ORDER: Placement[] = ['right', 'left', 'bottom', 'top'];

/**
 * The card's place: the preferred side when the card fits there, else the first of right, left,
 * bottom, top that fits, else the side with the most room, kept inside the window. Without a
 * spotlight the card sits in the middle of the window.
 */
export function placeCard(spot: Rect | null, card: Size, win: Size, preferred: Placement): CardPosition {
  if (!spot) {
    return {
      left: Math.round((win.width - card.width) / 2),
      top: Math.round((win.height - card.height) / 2),
      placement: 'bottom',
    };
  }
  const tries = [preferred, ...ORDER.filter((p) => p !== preferred)].map((p) => candidate(p, spot, card, win));
  const fit = tries.find((c) => c.fits);
  if (fit) return { left: Math.round(fit.left), top: Math.round(fit.top), placement: fit.placement };
  let best = tries[0];
  for (const c of tries) if (c.space > best.space) best = c;
  const m = CARD_MARGIN;
  return {
    left: Math.round(clamp(best.left, m, win.width - card.width - m)),
    top: Math.round(clamp(best.top, m, win.height - card.height - m)),
    placement: best.placement,
  };
}
