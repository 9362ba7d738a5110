// A scripted stand-in for the shell's script message handler: records every request and answers
// from per-command handlers, in the shell's reply format.
import type { HeldEntry } from '../src/bridge/transport';

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

export interface FakeBridge {
  calls: Call[];
  names(): string[];
  on(cmd: string, answer: Answer): void;
  fail(cmd: string, text: string): void;
  /** Holds the replies of `cmd` until released, in any order. */
  defer(cmd: string): Deferred[];
  /** Every message as posted, held values left out where the shell already had them. */
  wire: string[];
  /** Drops the values kept as the shell keeps them (as a restarted shell would have). */
  forgetHeld(): void;
  /** How often the page asked for the kept values to be dropped. */
  released(): number;
}

export interface Deferred {
  call: Call;
  resolve(value: unknown): void;
  reject(text: string): void;
}

export function installFakeBridge(answers: Record<string, Answer> = {}): FakeBridge {
  const calls: Call[] = [];
  const table = new Map<string, Answer>(Object.entries(answers));
  const failures = new Map<string, string>();
  const deferred = new Map<string, Deferred[]>();
  const wire: string[] = [];
  const kept = new Map<string, { id: number; value: unknown }>();
  let releases = 0;
  window.webkit = {
    messageHandlers: {
      bridge: {
        postMessage(message: string) {
          wire.push(message);
          const posted = JSON.parse(message) as Call & { held?: HeldEntry[] };
          if (posted.cmd === 'held_release') {
            kept.clear();
            releases++;
            return Promise.resolve(JSON.stringify({ ok: null }));
          }
          const args = expandHeld(posted.args, posted.held ?? [], kept);
          if (args === null) return Promise.resolve(JSON.stringify({ err: 'held value missing' }));
          const cmd = posted.cmd;
          const call = { cmd, args };
          calls.push(call);
          const held = deferred.get(cmd);
          if (held) {
            return new Promise((res) => {
              held.push({
                call,
                resolve: (v) => res(JSON.stringify({ ok: v ?? null })),
                reject: (t) => res(JSON.stringify({ err: t })),
              });
            });
          }
          if (failures.has(cmd)) return Promise.resolve(JSON.stringify({ err: failures.get(cmd) }));
          if (!table.has(cmd)) return Promise.resolve(JSON.stringify({ err: `Command ${cmd} not found` }));
          const a = table.get(cmd);
          const value = typeof a === 'function' ? (a as (x: Record<string, unknown>) => unknown)(args) : a;
          return Promise.resolve(JSON.stringify({ ok: value ?? null }));
        },
      },
    },
  };
  return {
    calls,
    names: () => calls.map((c) => c.cmd),
    on: (cmd, answer) => {
      failures.delete(cmd);
      table.set(cmd, answer);
    },
    fail: (cmd, text) => failures.set(cmd, text),
    defer: (cmd) => {
      const list: Deferred[] = [];
      deferred.set(cmd, list);
      return list;
    },
    wire,
    forgetHeld: () => kept.clear(),
    released: () => releases,
  };
}

// The shell's side of held values: each place's value kept under the page's id and put back into
// the arguments; null when a value is missing (the message is then refused whole).
function expandHeld(
  args: Record<string, unknown>,
  held: HeldEntry[],
  kept: Map<string, { id: number; value: unknown }>,
): Record<string, unknown> | null {
  for (const e of held) {
    const k = kept.get(JSON.stringify(e.path));
    if (!('value' in e) && (!k || k.id !== e.id)) return null;
  }
  const out = structuredClone(args);
  for (const e of held) {
    const key = JSON.stringify(e.path);
    if ('value' in e) kept.set(key, { id: e.id, value: e.value });
    let node = out as Record<string | number, unknown>;
    for (const step of e.path.slice(0, -1)) node = node[step] as Record<string | number, unknown>;
    node[e.path[e.path.length - 1]] = kept.get(key)!.value;
  }
  return out;
}
