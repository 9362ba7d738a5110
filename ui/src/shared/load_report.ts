// What the user is told after a load of several files: how many came in, and every file that did
// not, each with its cause, in one toast. A file that failed is never left to a toast that a later
// one replaces: the report is a failure that stays until dismissed.
import * as api from '../bridge/commands';
import { errorText } from '../bridge/transport';
import type { LoadResult } from '../bridge/types';
import type { ToastOptions } from '../ui/toast_stack';
import { T } from './texts';

/** The file name of a path as the user knows it: its last component. */
export function fileName(path: string): string {
  const parts = path.split('/').filter((p) => p !== '');
  return parts.length > 0 ? parts[parts.length - 1] : path;
}

/**
 * Loads `paths`. A call that fails as a whole (the back end did not answer) answers one error per
 * path, named by its file, so that no file is dropped without a word.
 */
export async function loadDocuments(paths: readonly string[]): Promise<LoadResult[]> {
  try {
    return await api.loadFiles([...paths]);
  } catch (e) {
    const cause = errorText(e);
    return paths.map((p) => ({ ok: null, err: T.fileCause(fileName(p), cause) }));
  }
}

/** What a load came to; `failures` and `notes` each name their file. */
export interface LoadOutcome {
  loaded: number;
  failures: readonly string[];
  notes: readonly string[];
}

export interface ToastReport {
  message: string;
  options: ToastOptions;
}

/**
 * The one toast for a load: "已导入 {n} …" alone when every file came in without a note; with the
 * files that did not and the notes listed below it otherwise. Null when there is nothing to say.
 */
export function loadReport(outcome: LoadOutcome, imported: (n: number) => string): ToastReport | null {
  const { loaded, failures, notes } = outcome;
  if (loaded === 0 && failures.length === 0) return null;
  const details = [...failures, ...notes];
  let message = imported(loaded);
  if (failures.length > 0) {
    message = loaded > 0 ? T.loadedPartly(message, failures.length) : T.loadedNone(failures.length);
  }
  if (details.length === 0) return { message, options: {} };
  return { message, options: { details, failure: failures.length > 0 } };
}

/**
 * A failure text of the back end shown as a report: its first line is the message, each further
 * line (one per file, as the export names them) a line below it.
 */
export function failureReport(text: string): ToastReport {
  const [first, ...rest] = text.split('\n').filter((l) => l.trim() !== '');
  const options: ToastOptions = { failure: true };
  if (rest.length > 0) options.details = rest;
  return { message: first ?? text, options };
}
