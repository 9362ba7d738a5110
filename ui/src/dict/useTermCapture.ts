// Teaching the dictionary from the preview: a selected word added under a category (with undo) or
// for this session only, a token whitelisted or kept from a model finding, and the discovered terms
// taken in. Every change of the active pack is saved at once.
import { useCallback } from 'react';
import type { AppSettings, DiscoveredTerm, MappingEntry } from '../bridge/types';
import { upsertDictionaryLine } from './dict_text';
import { CODE_OF_CATEGORY } from '../shared/constants';
import type { ShowToast } from '../ui/toast';
import type { PrefsChain } from '../shared/prefs_chain';
import type { Packs } from './usePacks';

export interface TermCaptureDeps {
  packs: Pick<Packs, 'currentPackId' | 'currentPack' | 'storeActive'>;
  chain: PrefsChain;
  updatePrefs: (patch: Partial<AppSettings>) => Promise<void>;
  showToast: ShowToast;
  discoveredTerms: () => readonly DiscoveredTerm[];
  /** A term redacted in this session only; and its removal. */
  addSessionTerm: (term: string) => void;
  dropSessionTerm: (term: string) => void;
  setSelectedMapping: (m: MappingEntry | null) => void;
}

/** New lines go to the top of a dictionary text, above the old text when it has any. */
export function prependDictLines(terms: readonly DiscoveredTerm[], old: string): string {
  const lines = terms.map((t) => `${t.text} => ${CODE_OF_CATEGORY[t.category] ?? '词'}`).join('\n');
  return old !== '' ? `${lines}\n${old}` : lines;
}

export function useTermCapture(d: TermCaptureDeps) {
  const { packs, chain, updatePrefs, showToast, discoveredTerms, addSessionTerm, dropSessionTerm, setSelectedMapping } = d;

  /** Adding a word only helps while names are redacted at all; reports whether it switched them on. */
  const ensureOrgPerson = useCallback((): boolean => {
    const rules = chain.current().rules;
    if (rules.orgPerson) return false;
    void updatePrefs({ rules: { ...rules, orgPerson: true } });
    return true;
  }, [chain, updatePrefs]);

  const onQuickAddSelectionTerm = useCallback(
    (raw: string, code: string) => {
      const term = raw.trim();
      if (!term) return;
      const packId = packs.currentPackId();
      const before = packs.currentPack();
      const { nextDictRaw, action } = upsertDictionaryLine(before.dictRaw, term, code);
      const whitelisted = before.whitelist.includes(term);
      packs.storeActive({ dictRaw: nextDictRaw, whitelist: before.whitelist.filter((w) => w !== term) });
      const switched = ensureOrgPerson();
      setSelectedMapping(null);
      let message = whitelisted
        ? `已将「${term}」从白名单移出，按 [${code}] 加入必脱词库`
        : action === 'updated'
          ? `已将「${term}」分类更新为 [${code}]`
          : `已将「${term}」按 [${code}] 加入必脱词库`;
      if (switched) message += '（已自动开启「人名与单位」规则）';
      showToast(message, {
        actionLabel: '撤销',
        durationMs: 5000,
        action: () => {
          // Another pack became active meanwhile: writing these texts into it would overwrite it.
          if (packs.currentPackId() !== packId) return;
          packs.storeActive(before);
          if (switched) void updatePrefs({ rules: { ...chain.current().rules, orgPerson: false } });
          showToast(`已撤销「${term}」的划词入库`);
        },
      });
    },
    [packs, chain, updatePrefs, showToast, ensureOrgPerson, setSelectedMapping],
  );

  const onQuickSessionRedactTerm = useCallback(
    (raw: string) => {
      const term = raw.trim();
      if (!term) return;
      const cur = packs.currentPack();
      if (cur.whitelist.includes(term)) packs.storeActive({ ...cur, whitelist: cur.whitelist.filter((w) => w !== term) });
      addSessionTerm(term);
      ensureOrgPerson();
      setSelectedMapping(null);
      showToast(`已仅在本次会话脱敏「${term}」（未写入永久词库）`);
    },
    [packs, addSessionTerm, ensureOrgPerson, setSelectedMapping, showToast],
  );

  const onAddToWhitelist = useCallback(
    (text: string) => {
      dropSessionTerm(text);
      const cur = packs.currentPack();
      if (!cur.whitelist.includes(text)) {
        packs.storeActive({ ...cur, whitelist: [...cur.whitelist, text] });
        showToast(`已将「${text}」加入永不脱敏白名单`);
      }
      setSelectedMapping(null);
    },
    [packs, dropSessionTerm, setSelectedMapping, showToast],
  );

  const onSaveModelTermToDict = useCallback(
    (text: string, code: string) => {
      const cur = packs.currentPack();
      packs.storeActive({ ...cur, dictRaw: upsertDictionaryLine(cur.dictRaw, text, code).nextDictRaw });
      setSelectedMapping(null);
      showToast(`已将「${text}」收入本单位必脱词库（${code}）`);
    },
    [packs, setSelectedMapping, showToast],
  );

  /** The given terms (the ticked ones of the discovery sheet) go to the top of the active pack. */
  const onAddDiscovered = useCallback(
    (terms: readonly DiscoveredTerm[]) => {
      if (terms.length === 0) return;
      const cur = packs.currentPack();
      packs.storeActive({ ...cur, dictRaw: prependDictLines([...terms], cur.dictRaw) });
      showToast(`已收纳 ${terms.length} 个词到必脱词库`);
    },
    [packs, showToast],
  );
  const onAddAllDiscovered = useCallback(() => onAddDiscovered(discoveredTerms()), [onAddDiscovered, discoveredTerms]);

  return {
    onQuickAddSelectionTerm,
    onQuickSessionRedactTerm,
    onAddToWhitelist,
    onSaveModelTermToDict,
    onAddAllDiscovered,
    onAddDiscovered,
  };
}
