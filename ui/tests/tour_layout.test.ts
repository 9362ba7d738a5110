import { describe, expect, it } from 'vitest';
import { placeCard, spotlightRect, type Rect } from '../src/onboarding/tour_layout';

const WIN = { width: 1060, height: 680 };
const CARD = { width: 340, height: 210 };
const r = (left: number, top: number, right: number, bottom: number): Rect => ({ left, top, right, bottom });

describe('spotlight', () => {
  it.each([
    ['grown by 6 on every side', r(100, 100, 200, 150), r(94, 94, 206, 156)],
    ['kept 4 inside the top-left corner', r(0, 0, 50, 20), r(4, 4, 56, 26)],
    ['kept 4 inside the bottom-right corner', r(1000, 650, 1060, 680), r(994, 644, 1056, 676)],
    ['a target wider than the window', r(-50, 10, 1200, 40), r(4, 4, 1056, 46)],
    ['a target past the right edge keeps 8 of width', r(1100, 10, 1150, 40), r(1052, 4, 1060, 46)],
    ['fractions rounded', r(10.4, 10.6, 20.2, 20.5), r(4, 5, 26, 27)],
  ] as [string, Rect, Rect][])('%s', (_name, target, want) => {
    expect(spotlightRect(target, WIN)).toEqual(want);
  });
});

describe('placeCard', () => {
  it.each([
    ['preferred right fits', r(100, 100, 300, 200), 'right', { left: 314, top: 100, placement: 'right' }],
    ['right edge target falls back to the left', r(800, 100, 1000, 200), 'right', { left: 446, top: 100, placement: 'left' }],
    ['preferred bottom, centred and kept inside', r(10, 60, 110, 90), 'bottom', { left: 16, top: 104, placement: 'bottom' }],
    ['bottom with no room below tries right next', r(100, 500, 300, 600), 'bottom', { left: 314, top: 454, placement: 'right' }],
    ['preferred left with no room goes right', r(20, 200, 120, 260), 'left', { left: 134, top: 200, placement: 'right' }],
    ['top when only top fits', r(10, 400, 1050, 660), 'right', { left: 360, top: 176, placement: 'top' }],
    [
      'no room anywhere: the side with most space, 16 inside',
      r(10, 10, 1050, 500),
      'right',
      { left: 360, top: 454, placement: 'bottom' },
    ],
    ['no room and no side better: the preferred one, kept inside', r(10, 10, 1050, 670), 'right', { left: 704, top: 16, placement: 'right' }],
    ['no spotlight: centred', null, 'left', { left: 360, top: 235, placement: 'bottom' }],
  ] as const)('%s', (_name, spot, preferred, want) => {
    expect(placeCard(spot, CARD, WIN, preferred)).toEqual(want);
  });

  it('a card higher than the window keeps its top at 16', () => {
    expect(placeCard(r(100, 100, 200, 200), { width: 340, height: 700 }, WIN, 'right')).toEqual({
      left: 214,
      top: 16,
      placement: 'right',
    });
  });
});
