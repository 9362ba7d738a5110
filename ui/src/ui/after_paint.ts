// Work that must not hold up the frame that shows a keystroke. Posting a live redaction or restore
// inside the key's input handler (encoding the whole queue, and the back end and its answer
// competing with the frame for the machine) delayed the typed character by a frame or more. Each
// such post runs once the frame has been drawn: after the next animation frame, or after 50 ms
// when none comes (a hidden window draws none). Posts keep their order.
//
// The page's one thread only; `runAfterPaintWith` is for tests that want the posts at once.
type Scheduler = (fn: () => void) => void;

const AFTER_FRAME: Scheduler = (fn) => {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    fn();
  };
  requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, 50);
};

let scheduler: Scheduler = AFTER_FRAME;

export function afterPaint(fn: () => void): void {
  scheduler(fn);
}

/** Another way to run the posts (null: after the frame again). */
export function runAfterPaintWith(next: Scheduler | null): void {
  scheduler = next ?? AFTER_FRAME;
}
