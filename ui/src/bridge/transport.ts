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
  /**
   * Places in the arguments whose values are large and mostly sent unchanged (the session's
   * ledger): the shell keeps each between calls, and a value this page has already sent (the
   * same object) crosses again only as a number.
   */
  held?: readonly HeldPath[];
}

/** A place in a call's arguments: object keys and array positions, from the top. */
export type HeldPath = readonly (string | number)[];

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
export function encodeMessage(cmd: string, args: Record<string, unknown>, held?: readonly HeldEntry[]): string {
  const message = held && held.length > 0 ? { cmd, args, held } : { cmd, args };
  const text = JSON.stringify(message);
  if (!LONE_SURROGATE_ESCAPE.test(text)) return text;
  return JSON.stringify(message, (_key, value: unknown) => (typeof value === 'string' ? value.toWellFormed() : value));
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

// ---- values the shell keeps between calls -------------------------------------------------------

/** One held place as the message carries it; `value` only when the shell lacks it. */
export interface HeldEntry {
  path: HeldPath;
  id: number;
  value?: unknown;
}

/** The shell's reply when it holds no value under an id (it was released, or never arrived). */
const HELD_MISSING_REPLY = JSON.stringify({ err: 'held value missing' });

// What the shell was last sent for each place. Values are compared by identity: the page's state
// replaces a list whenever it changes, so the same object is the same content.
const heldSent = new Map<string, { value: unknown; id: number }>();
let heldSerial = 0;

function valueAt(node: unknown, path: HeldPath): unknown {
  let v = node;
  for (const step of path) {
    if (v === null || typeof v !== 'object') return undefined;
    v = (v as Record<string | number, unknown>)[step];
  }
  return v;
}

// A copy of the arguments with `null` at the place; only the objects on the way are copied, and
// members keep their order.
function withNullAt(node: unknown, path: HeldPath, from = 0): unknown {
  if (from === path.length) return null;
  const step = path[from];
  if (Array.isArray(node)) {
    const copy = node.slice();
    copy[step as number] = withNullAt(node[step as number], path, from + 1);
    return copy;
  }
  const obj = node as Record<string, unknown>;
  return { ...obj, [step]: withNullAt(obj[step], path, from + 1) };
}

/** The arguments to post and the held entries beside them; marks each value as sent. */
function holdValues(
  args: Record<string, unknown>,
  paths: readonly HeldPath[],
): { args: Record<string, unknown>; held: HeldEntry[] } {
  let out = args;
  const held: HeldEntry[] = [];
  for (const path of paths) {
    const value = valueAt(args, path);
    if (value === undefined || value === null) continue;
    const key = JSON.stringify(path);
    const sent = heldSent.get(key);
    if (sent && sent.value === value) {
      held.push({ path, id: sent.id });
    } else {
      const id = ++heldSerial;
      // Sent by identity from now on: a list changed in place would leave the shell's copy stale,
      // so changing it fails loudly instead.
      Object.freeze(value);
      heldSent.set(key, { value, id });
      held.push({ path, id, value });
    }
    out = withNullAt(out, path) as Record<string, unknown>;
  }
  return { args: out, held };
}

function forgetHeld(paths: readonly HeldPath[]): void {
  for (const path of paths) heldSent.delete(JSON.stringify(path));
}

function isErrReply(reply: Reply): boolean {
  return typeof reply !== 'string' || reply.startsWith('{"err":');
}

async function post(handler: BridgeHandler, cmd: string, args: Record<string, unknown>, paths: readonly HeldPath[]) {
  const message = paths.length > 0 ? holdValues(args, paths) : { args, held: [] };
  try {
    const posted = handler.postMessage(encodeMessage(cmd, message.args, message.held));
    mark('posted');
    return await posted;
  } catch (e) {
    throw errorText(e);
  }
}

/**
 * Drops every value the shell keeps for this page (the session is wiped): the ledger's originals
 * stay nowhere once the user has burnt the session.
 */
export async function releaseHeld(): Promise<void> {
  heldSent.clear();
  const handler = bridgeHandler();
  if (!handler) return;
  try {
    await handler.postMessage(encodeMessage('held_release', {}));
  } catch {
    // A shell that cannot answer holds nothing of this page either.
  }
}

const webkitTransport: Transport = async (cmd, args, options) => {
  const handler = bridgeHandler();
  if (!handler) throw NO_BRIDGE;
  const paths = options?.held ?? [];
  let reply = await post(handler, cmd, args, paths);
  // The shell never guesses at a value it lacks: the values go again, once, in full.
  if (paths.length > 0 && reply === HELD_MISSING_REPLY) {
    forgetHeld(paths);
    reply = await post(handler, cmd, args, paths);
  }
  // A refused call may not have left its values with the shell: the next one sends them again.
  if (paths.length > 0 && isErrReply(reply)) forgetHeld(paths);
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
