// The one channel between the page and the back end. The window shell injects a script message
// handler named `bridge`: the page posts `JSON.stringify({cmd, args})` and gets back a JSON text
// `{"ok": value}` or `{"err": "text"}`. Events come the other way through `window.__appEvent`.

import { mark } from './perf_marks';

type Reply = unknown;

interface BridgeHandler {
  postMessage(message: string): Promise<Reply>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { bridge?: BridgeHandler } };
    __appEvent?: (name: string, payload: unknown) => void;
  }
}

/**
 * How a call is made. `isStale`, asked when the reply has arrived, tells that nobody wants it any
 * more (a newer call of the same kind has started): the reply is then dropped undecoded, and the
 * call rejects with `STALE_REPLY`.
 */
export interface CallOptions {
  isStale?: () => boolean;
}

export type Transport = (cmd: string, args: Record<string, unknown>, options?: CallOptions) => Promise<unknown>;

/** The rejection of a call whose reply was dropped because a newer call had made it stale. */
export const STALE_REPLY = '应答已被更新的请求取代';

/** Failures reach callers as the back end's plain text, whatever shape the engine gave them. */
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && 'message' in e && typeof e.message === 'string') return e.message;
  return String(e);
}

/**
 * The request text. Strings are made well-formed first: a lone surrogate (from pasted text) would
 * make the back end's JSON reader refuse the whole call. JSON.stringify writes a lone surrogate as
 * an escape, so the plain text shows whether there is one; only then is every string mended, one
 * by one (the per-value pass doubled the cost of posting a long document on every keystroke).
 */
export function encodeMessage(cmd: string, args: Record<string, unknown>): string {
  const text = JSON.stringify({ cmd, args });
  if (!LONE_SURROGATE_ESCAPE.test(text)) return text;
  return JSON.stringify({ cmd, args }, (_key, value: unknown) =>
    typeof value === 'string' ? value.toWellFormed() : value,
  );
}

// Also matches an escaped backslash before "ud8…" in the text; that only sends it the slow way.
const LONE_SURROGATE_ESCAPE = /\\ud[89a-f]/i;

export const MALFORMED_REPLY = '后端应答格式无效';

export function decodeReply(reply: Reply): unknown {
  let obj: unknown = reply;
  if (typeof reply === 'string') {
    try {
      obj = JSON.parse(reply);
    } catch {
      throw MALFORMED_REPLY;
    }
  }
  if (obj && typeof obj === 'object') {
    if ('ok' in obj) return (obj as { ok: unknown }).ok;
    if ('err' in obj) throw errorText((obj as { err: unknown }).err);
  }
  throw MALFORMED_REPLY;
}

export function bridgeHandler(): BridgeHandler | null {
  if (typeof window === 'undefined') return null;
  return window.webkit?.messageHandlers?.bridge ?? null;
}

export function hasBridge(): boolean {
  return bridgeHandler() !== null;
}

export const NO_BRIDGE = '未连接到本机后端：请在桌面客户端中打开本页面';

const webkitTransport: Transport = async (cmd, args, options) => {
  const handler = bridgeHandler();
  if (!handler) throw NO_BRIDGE;
  let reply: Reply;
  try {
    const posted = handler.postMessage(encodeMessage(cmd, args));
    mark('posted');
    reply = await posted;
  } catch (e) {
    throw errorText(e);
  }
  mark('reply');
  // Decoding a redaction reply of a long document costs as much as rendering it: a reply that a
  // newer keystroke has already replaced is never decoded.
  if (options?.isStale?.()) throw STALE_REPLY;
  const value = decodeReply(reply);
  mark('decoded');
  return value;
};

let transport: Transport = webkitTransport;

/** Development builds swap in an in-page imitation when the page runs without the shell. */
export function setTransport(t: Transport | null): void {
  transport = t ?? webkitTransport;
}

/** Calls a back-end command; rejects with the error text as a plain string. */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}, options?: CallOptions): Promise<T> {
  try {
    return (await transport(cmd, args, options)) as T;
  } catch (e) {
    throw errorText(e);
  }
}

// ---- events -------------------------------------------------------------------------------------

type Handler = (payload: unknown) => void;
const handlers = new Map<string, Set<Handler>>();

/** Delivers one event to every page subscriber; one failing handler does not starve the others. */
export function emitAppEvent(name: string, payload: unknown): void {
  const set = handlers.get(name);
  if (!set) return;
  for (const h of [...set]) {
    try {
      h(payload);
    } catch (e) {
      console.error(e);
    }
  }
}

if (typeof window !== 'undefined') window.__appEvent = emitAppEvent;

/** Subscribes to a back-end event; resolves with the function that ends the subscription. */
export function listen<T>(name: string, handler: (payload: T) => void): Promise<() => void> {
  const h = handler as Handler;
  let set = handlers.get(name);
  if (!set) {
    set = new Set();
    handlers.set(name, set);
  }
  set.add(h);
  let done = false;
  return Promise.resolve(() => {
    if (done) return;
    done = true;
    const s = handlers.get(name);
    s?.delete(h);
    if (s && s.size === 0) handlers.delete(name);
  });
}

export function listenerCount(name: string): number {
  return handlers.get(name)?.size ?? 0;
}

// ---- newest reply wins ------------------------------------------------------------------------------

/**
 * For calls re-issued on every change: only the reply of the newest call is applied; older replies
 * and their failures are dropped. `start` gets the call's options, so that a reply already made
 * stale when it arrives is not even decoded. `invalidate` drops whatever is still in flight (for
 * example when the view that asked has closed).
 */
export interface LatestCall {
  run<T>(
    start: (options: CallOptions) => Promise<T>,
    apply: (value: T) => void,
    fail?: (error: string) => void,
  ): Promise<void>;
  invalidate(): void;
}

export function createLatestCall(): LatestCall {
  let seq = 0;
  return {
    async run(start, apply, fail) {
      const mine = ++seq;
      try {
        const value = await start({ isStale: () => mine !== seq });
        if (mine === seq) apply(value);
      } catch (e) {
        if (mine === seq) fail?.(errorText(e));
      }
    },
    invalidate() {
      seq++;
    },
  };
}
