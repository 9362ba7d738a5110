// 收纳本地模型新发现词: which of the words the local models found go into the dictionary.
import { useState } from 'react';
import type { DiscoveredTerm } from '../bridge/types';
import { Sheet } from '../ui/sheet';
import { ET } from './export_texts';
import '../styles/export.css';

export interface DiscoverTermsSheetProps {
  open: boolean;
  terms: readonly DiscoveredTerm[];
  onClose: () => void;
  onConfirmAdd: (terms: DiscoveredTerm[]) => void;
}

export function DiscoverTermsSheet({ open, terms, onClose, onConfirmAdd }: DiscoverTermsSheetProps) {
  // Kept while the window lives; a text that is not in the map counts as ticked.
  const [ticks, setTicks] = useState<Record<string, boolean>>({});
  const ticked = (t: DiscoveredTerm) => ticks[t.text] ?? true;

  return (
    <Sheet
      open={open}
      title={ET.discoverTitle(terms.length)}
      onClose={onClose}
      width={480}
      testId="discover-terms-sheet"
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            {ET.cancel}
          </button>
          <button type="button" className="btn btn-primary" onClick={() => onConfirmAdd(terms.filter(ticked))}>
            {ET.addToDict}
          </button>
        </>
      }
    >
      <div className="ex-terms">
        {terms.map((t) => (
          <label key={`${t.text}\u0000${t.category}`} className="ex-check">
            <input
              type="checkbox"
              checked={ticked(t)}
              onChange={(e) => setTicks((m) => ({ ...m, [t.text]: e.target.checked }))}
            />
            {t.text}
          </label>
        ))}
      </div>
    </Sheet>
  );
}
