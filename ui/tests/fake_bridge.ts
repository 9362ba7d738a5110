// A scripted stand-in for the shell's script message handler: records every request and answers
// from per-command handlers, in the shell's reply format.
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
  window.webkit = {
    messageHandlers: {
      bridge: {
        postMessage(message: string) {
          const { cmd, args } = JSON.parse(message) as Call;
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
  };
}
