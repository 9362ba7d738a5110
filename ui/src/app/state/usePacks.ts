// The dictionary packs: the base pack, the active pack and the list the switcher shows.
import { useCallback, useState } from 'react';
import type { RedactionProfileSummary } from '../../bridge/types';
import { DEFAULT_WHITELIST, SAMPLE_DICT_RAW } from '../../shared/constants';
import { T } from '../../shared/texts';
import type { PackTexts, StartupOutcome } from '../startup';

export function usePacks() {
  const [activePackId, setActivePackId] = useState('default');
  const [activePack, setActivePack] = useState<PackTexts>({ dictRaw: SAMPLE_DICT_RAW, whitelist: [...DEFAULT_WHITELIST] });
  const [defaultPack, setDefaultPack] = useState<PackTexts>({ dictRaw: SAMPLE_DICT_RAW, whitelist: [...DEFAULT_WHITELIST] });
  const [packList, setPackList] = useState<RedactionProfileSummary[]>([
    { id: 'default', name: T.defaultPackName, isDefault: true, dictCount: 0, whitelistCount: DEFAULT_WHITELIST.length, updatedAt: '' },
  ]);

  const applyStartup = useCallback((out: Pick<StartupOutcome, 'defaultPack' | 'packList' | 'activePack'>) => {
    setDefaultPack(out.defaultPack);
    setPackList(out.packList);
    setActivePackId(out.activePack.id);
    setActivePack({ dictRaw: out.activePack.dictRaw, whitelist: out.activePack.whitelist });
  }, []);

  return {
    activePackId,
    setActivePackId,
    activePack,
    setActivePack,
    defaultPack,
    setDefaultPack,
    packList,
    setPackList,
    applyStartup,
  };
}

export type Packs = ReturnType<typeof usePacks>;
