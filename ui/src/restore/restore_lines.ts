// How a restore's segments are cut into lines and which runs may keep their rendered node: shared by
// the restore workspace and the quick sheet, so both re-render a mark whenever anything it shows
// (token, original, raw text) changes.
import type { RestoreSegment } from '../bridge/types';
import type { LineRules } from '../ui/text_lines';

export const RESTORED_LINES: LineRules<RestoreSegment> = {
  plainText: (s) => (s.kind === 'plain' ? s.text : null),
  markKey: (s) => {
    switch (s.kind) {
      case 'plain':
        return '';
      case 'restored':
        return `r\u0003${s.token}\u0003${s.orig}`;
      case 'fuzzy':
        return `f\u0003${s.expected_token}\u0003${s.orig}\u0003${s.raw}`;
      case 'ambiguous':
        return `a\u0003${s.token}\u0003${s.raw}`;
      case 'unknown':
        return `u\u0003${s.raw}`;
    }
  },
  same: (a, b) => {
    switch (a.kind) {
      case 'plain':
        return b.kind === 'plain' && a.text === b.text;
      case 'restored':
        return b.kind === 'restored' && a.token === b.token && a.orig === b.orig;
      case 'fuzzy':
        return b.kind === 'fuzzy' && a.raw === b.raw && a.expected_token === b.expected_token && a.orig === b.orig;
      case 'ambiguous':
        return b.kind === 'ambiguous' && a.raw === b.raw && a.token === b.token;
      case 'unknown':
        return b.kind === 'unknown' && a.raw === b.raw;
    }
  },
};
