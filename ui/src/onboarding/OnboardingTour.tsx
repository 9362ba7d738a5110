// The first-start tour: a spotlight on one part of the window and a card that explains it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { CARD_HEIGHT, cardWidth, placeCard, spotlightRect, type Rect, type Size } from './tour_layout';
import type { TourStep } from './tour_steps';
import '../styles/onboarding.css';

export interface OnboardingTourProps {
  open: boolean;
  steps: readonly TourStep[];
  /** 0-based index of the step shown. */
  step: number;
  onStep: (index: number) => void;
  onComplete: () => void;
  onSkip: () => void;
  onOpenWalkthrough?: () => void;
}

const RETRY_FRAMES = 10;

function windowSize(): Size {
  return { width: window.innerWidth, height: window.innerHeight };
}

function measureTarget(selector: string, win: Size): Rect | null | 'missing' {
  const el = document.querySelector(selector);
  if (!el) return 'missing';
  const r = el.getBoundingClientRect();
  if (r.width === 0 || r.height === 0) return null;
  return spotlightRect({ left: r.left, top: r.top, right: r.right, bottom: r.bottom }, win);
}

function sameRect(a: Rect | null, b: Rect | null): boolean {
  if (a === null || b === null) return a === b;
  return a.left === b.left && a.top === b.top && a.right === b.right && a.bottom === b.bottom;
}

export function OnboardingTour({ open, steps, step, onStep, onComplete, onSkip, onOpenWalkthrough }: OnboardingTourProps) {
  const index = Math.min(Math.max(step, 0), steps.length - 1);
  const current = open ? steps[index] : undefined;
  const [win, setWin] = useState<Size>(windowSize);
  const [spot, setSpot] = useState<Rect | null>(null);
  const [card, setCard] = useState<Size>(() => ({ width: cardWidth(windowSize()), height: CARD_HEIGHT }));
  const cardRef = useRef<HTMLDivElement>(null);
  const skipRef = useRef(onSkip);
  skipRef.current = onSkip;

  const measure = useCallback((): boolean => {
    if (!current) return true;
    const w = windowSize();
    setWin((old) => (old.width === w.width && old.height === w.height ? old : w));
    const found = measureTarget(current.selector, w);
    const next = found === 'missing' ? null : found;
    setSpot((old) => (sameRect(old, next) ? old : next));
    return found !== 'missing';
  }, [current]);

  // Measure at once; retry on the next frames while the target is not in the page yet (a
  // workspace may still be rendering), and once more on the next frame in any case.
  useEffect(() => {
    if (!current) return;
    let frames = 0;
    let raf = 0;
    const found = measure();
    const again = () => {
      frames++;
      const ok = measure();
      if (!ok && frames < RETRY_FRAMES) raf = requestAnimationFrame(again);
    };
    if (!found) raf = requestAnimationFrame(again);
    const once = requestAnimationFrame(() => measure());
    const onChange = () => measure();
    window.addEventListener('resize', onChange);
    document.addEventListener('scroll', onChange, true);
    return () => {
      cancelAnimationFrame(raf);
      cancelAnimationFrame(once);
      window.removeEventListener('resize', onChange);
      document.removeEventListener('scroll', onChange, true);
    };
  }, [current, measure]);

  // The card's own size decides where it fits; only a change beyond a pixel counts.
  useLayoutEffect(() => {
    const el = cardRef.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) return;
    setCard((old) =>
      Math.abs(old.width - r.width) > 1 || Math.abs(old.height - r.height) > 1 ? { width: r.width, height: r.height } : old,
    );
  });

  useEffect(() => {
    if (!current) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      skipRef.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [current]);

  if (!current) return null;
  const last = index === steps.length - 1;
  const width = cardWidth(win);
  const pos = placeCard(spot, { width, height: card.height }, win, current.placement);
  const stop = (e: React.SyntheticEvent) => e.stopPropagation();

  return (
    <div
      className={spot ? 'tour-layer' : 'tour-layer dimmed'}
      role="dialog"
      aria-modal="true"
      aria-label={`新手引导第 ${index + 1} 步：${current.title}`}
      data-step={current.id}
      onClick={stop}
      onMouseDown={stop}
    >
      {spot && (
        <div
          className="tour-spot"
          data-testid="tour-spot"
          style={{ left: spot.left, top: spot.top, width: spot.right - spot.left, height: spot.bottom - spot.top }}
        />
      )}
      <div
        ref={cardRef}
        className="tour-card"
        data-placement={pos.placement}
        style={{ left: pos.left, top: pos.top, width }}
      >
        <div className="tour-head">
          <span className="badge tour-badge tabular">
            {index + 1} / {steps.length}
          </span>
          <span className="tour-dots" aria-hidden="true">
            {steps.map((s, i) => (
              <i key={s.id} className={i === index ? 'now' : i < index ? 'past' : undefined} />
            ))}
          </span>
        </div>
        <div className="tour-title">{current.title}</div>
        <p className="tour-desc">{current.description}</p>
        <div className="tour-foot">
          <button type="button" className="btn btn-sm btn-ghost" onClick={onSkip}>
            跳过引导
          </button>
          {onOpenWalkthrough && (
            <button type="button" className="btn btn-sm btn-ghost" onClick={onOpenWalkthrough}>
              10 秒原理演练
            </button>
          )}
          <span className="tour-spacer" />
          {index > 0 && (
            <button type="button" className="btn btn-sm" onClick={() => onStep(index - 1)}>
              上一步
            </button>
          )}
          <button type="button" className="btn btn-sm btn-primary" onClick={() => (last ? onComplete() : onStep(index + 1))}>
            {last ? '完成体验' : '下一步'}
          </button>
        </div>
      </div>
    </div>
  );
}
