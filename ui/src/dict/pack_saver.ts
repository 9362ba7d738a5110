// Saving the active dictionary pack. Saves run one after the other, each sending the values it was
// given, so they reach the back end in the order of the edits. Typing in the text editor is folded
// into one save 300 ms after the typing pauses; anything that leaves the pack (switching, creating,
// exporting) first turns that pending save into an immediate one and waits for the chain.
import { errorText } from '../bridge/transport';
import type { RedactionProfile } from '../bridge/types';

export const PACK_SAVE_DEBOUNCE_MS = 300;

export interface PackValues {
  id: string;
  name: string;
  dictRaw: string;
  whitelist: string[];
}

export interface PackSaverDeps {
  /** The active pack as it is now (read when a debounced save fires). */
  current(): PackValues;
  save(profile: RedactionProfile): Promise<unknown>;
  /** Runs when an immediate save starts, with its values (the root keeps the base in step). */
  onImmediate(values: PackValues): void;
  /** After each save, failed or not: refresh the pack list. */
  afterSave(): Promise<unknown>;
  onError(text: string): void;
}

export interface PackSaver {
  /** Saves now (after earlier saves); resolves when this save and its list refresh have ended. */
  saveNow(values?: PackValues): Promise<void>;
  /** Replaces any pending debounced save with one 300 ms from now. */
  schedule(): void;
  /** A pending debounced save is carried out at once; resolves when the chain has settled. */
  flush(): Promise<void>;
  settled(): Promise<void>;
  /** Drops a pending debounced save (the page has gone). */
  dispose(): void;
}

export function createPackSaver(deps: PackSaverDeps): PackSaver {
  let tail: Promise<void> = Promise.resolve();
  let timer: ReturnType<typeof setTimeout> | null = null;

  const cancelPending = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const saveNow = (values: PackValues = deps.current()): Promise<void> => {
    cancelPending();
    deps.onImmediate(values);
    const profile: RedactionProfile = {
      version: 1,
      id: values.id,
      name: values.name,
      dictRaw: values.dictRaw,
      whitelist: [...values.whitelist],
      updatedAt: '',
    };
    const run = tail.then(async () => {
      try {
        await deps.save(profile);
      } catch (e) {
        deps.onError(errorText(e));
      }
      try {
        await deps.afterSave();
      } catch {
        // A failed refresh keeps the old list.
      }
    });
    tail = run;
    return run;
  };

  return {
    saveNow,
    schedule() {
      cancelPending();
      timer = setTimeout(() => {
        timer = null;
        void saveNow();
      }, PACK_SAVE_DEBOUNCE_MS);
    },
    flush() {
      if (timer !== null) void saveNow();
      return tail;
    },
    settled: () => tail,
    dispose: cancelPending,
  };
}
