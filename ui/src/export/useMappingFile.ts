// The mapping-file sheet: saving the session's table under a password, or loading a saved one.
import { useCallback, useRef, useState } from 'react';
import * as api from '../bridge/commands';
import { errorText } from '../bridge/transport';
import type { MappingEntry } from '../bridge/types';
import type { ShowToast } from '../ui/toast';
import { ET } from './export_texts';
import type { PassphraseMode } from './PassphraseSheet';

export interface MappingFileDeps {
  showToast: ShowToast;
  /** The session's ledger: every entry shown, each token with every original it stood for. */
  mappings: readonly MappingEntry[];
  autoOpenFolder: boolean;
  /** Adds an imported table's entries to the session's ledger. */
  importTable: (entries: MappingEntry[]) => void;
}

export function useMappingFile(d: MappingFileDeps) {
  const { showToast } = d;
  const [passphrase, setPassphrase] = useState<PassphraseMode | null>(null);
  const live = useRef(d);
  live.current = d;

  const openExportKey = useCallback(() => {
    if (live.current.mappings.length === 0) return showToast(ET.noMappings);
    setPassphrase('export');
  }, [showToast]);

  const openImportKey = useCallback(() => setPassphrase('import'), []);
  const closePassphrase = useCallback(() => setPassphrase(null), []);

  const confirmPassphrase = useCallback(
    async (pass: string) => {
      const mode = passphrase;
      setPassphrase(null);
      const { mappings, autoOpenFolder, importTable } = live.current;
      try {
        if (mode === 'export') {
          const path = await api.exportQmap([...mappings], pass, autoOpenFolder);
          showToast(ET.qmapSaved(path));
        } else if (mode === 'import') {
          const entries = await api.importQmap(pass);
          if (entries === null) return showToast(ET.qmapNotChosen);
          importTable(entries);
          showToast(ET.qmapImported(entries.length));
        }
      } catch (e) {
        showToast(errorText(e));
      }
    },
    [passphrase, showToast],
  );

  return {
    passphrase,
    closePassphrase,
    openExportKey,
    openImportKey,
    confirmPassphrase,
  };
}
