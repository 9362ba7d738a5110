// The dictionary packs: the base pack, the active pack, the list the switcher shows, and every
// change to them (edits, switching, creating, renaming, deleting, JSON and TOML files).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import * as api from '../bridge/commands';
import { errorText } from '../bridge/transport';
import type { RedactionProfile, RedactionProfileSummary } from '../bridge/types';
import { mergeDepartmentConfig, mergeSummary, removeAutoTermLines } from './dict_text';
import { DT } from './dictionary_texts';
import { createPackSaver, type PackValues } from './pack_saver';
import { DEFAULT_PACK_ID, defaultPackRow, packName } from './packs';
import { DEFAULT_WHITELIST, SAMPLE_DICT_RAW } from '../shared/constants';
import type { ShowToast } from '../ui/toast';
import type { PackTexts } from '../shared/pack_texts';

export interface PackDeps {
  showToast: ShowToast;
  /** Whether exports reveal the written file (a preference). */
  autoOpenFolder: () => boolean;
  autoDictTerms: ReadonlySet<string>;
  setAutoDictTerms: (terms: Set<string>) => void;
  /** A different pack became active: the selected placeholder no longer means anything. */
  onPackChanged: () => void;
}

const DICT_FILE = '处室共享词库.toml';

/** The packs the window opens with: the base pack, the switcher's list and the active pack. */
export interface PacksAtStart {
  defaultPack: PackTexts;
  packList: RedactionProfileSummary[];
  activePack: PackTexts & { id: string };
}

export function usePacks(deps: PackDeps) {
  const [activePackId, setActivePackId] = useState(DEFAULT_PACK_ID);
  const [activePack, setActivePack] = useState<PackTexts>({ dictRaw: SAMPLE_DICT_RAW, whitelist: [...DEFAULT_WHITELIST] });
  const [defaultPack, setDefaultPack] = useState<PackTexts>({ dictRaw: SAMPLE_DICT_RAW, whitelist: [...DEFAULT_WHITELIST] });
  const [packList, setPackList] = useState<RedactionProfileSummary[]>(() => [defaultPackRow()]);

  // Handlers run after awaits; they read the newest values from here, never from a stale render.
  const live = useRef({ activePackId, activePack, defaultPack, packList, deps });
  live.current = { activePackId, activePack, defaultPack, packList, deps };

  const setActive = useCallback((id: string, texts: PackTexts) => {
    live.current.activePackId = id;
    live.current.activePack = texts;
    setActivePackId(id);
    setActivePack(texts);
  }, []);
  const setBase = useCallback((texts: PackTexts) => {
    live.current.defaultPack = texts;
    setDefaultPack(texts);
  }, []);

  const refreshList = useCallback(async () => {
    const rows = await api.listProfiles();
    if (Array.isArray(rows) && rows.length > 0) {
      live.current.packList = rows;
      setPackList(rows);
    }
  }, []);

  const saver = useMemo(
    () =>
      createPackSaver({
        current: (): PackValues => {
          const l = live.current;
          return {
            id: l.activePackId,
            name: packName(l.packList, l.activePackId),
            dictRaw: l.activePack.dictRaw,
            whitelist: l.activePack.whitelist,
          };
        },
        save: api.saveProfile,
        onImmediate: (v) => {
          if (v.id === DEFAULT_PACK_ID) setBase({ dictRaw: v.dictRaw, whitelist: v.whitelist });
        },
        afterSave: refreshList,
        onError: (text) => live.current.deps.showToast(`保存本机词库配置失败：${text}`),
      }),
    [refreshList, setBase],
  );
  useEffect(() => () => saver.dispose(), [saver]);

  const applyStartup = useCallback(
    (out: PacksAtStart) => {
      setBase(out.defaultPack);
      live.current.packList = out.packList;
      setPackList(out.packList);
      setActive(out.activePack.id, { dictRaw: out.activePack.dictRaw, whitelist: out.activePack.whitelist });
    },
    [setActive, setBase],
  );

  /** Makes a pack the back end answered the active one (and the base when it is the default). */
  const takePack = useCallback(
    (p: RedactionProfile) => {
      // A built-in pack never saved has the built-in content, which the base already holds.
      const untouched = p.id === DEFAULT_PACK_ID && !p.updatedAt;
      const texts = untouched ? live.current.defaultPack : { dictRaw: p.dictRaw, whitelist: [...p.whitelist] };
      setActive(p.id, texts);
      if (p.id === DEFAULT_PACK_ID) setBase(texts);
      live.current.deps.onPackChanged();
    },
    [setActive, setBase],
  );

  const onChangeDictRaw = useCallback(
    (text: string, debounce: boolean) => {
      const l = live.current;
      setActive(l.activePackId, { dictRaw: text, whitelist: l.activePack.whitelist });
      if (debounce) saver.schedule();
      else void saver.saveNow();
    },
    [saver, setActive],
  );

  /** Stores the active pack's text and whitelist together and saves them at once. */
  const storeActive = useCallback(
    (texts: PackTexts) => {
      setActive(live.current.activePackId, texts);
      void saver.saveNow();
    },
    [saver, setActive],
  );

  const storeWhitelist = useCallback(
    (whitelist: string[]) => storeActive({ dictRaw: live.current.activePack.dictRaw, whitelist }),
    [storeActive],
  );

  const onAddWhitelist = useCallback(
    (entry: string) => {
      const wl = live.current.activePack.whitelist;
      if (!entry || wl.includes(entry)) return;
      storeWhitelist([...wl, entry]);
    },
    [storeWhitelist],
  );

  const onRemoveWhitelist = useCallback(
    (entry: string) => storeWhitelist(live.current.activePack.whitelist.filter((w) => w !== entry)),
    [storeWhitelist],
  );

  const onSelectProfile = useCallback(
    async (id: string) => {
      await saver.flush();
      try {
        const p = await api.switchProfile(id);
        takePack(p);
        await refreshList().catch(() => {});
        live.current.deps.showToast(
          p.id === DEFAULT_PACK_ID
            ? '已切换至「通用」基础词库包'
            : `已切换至项目词库「${p.name}」（叠加「通用」基础词库）`,
        );
      } catch (e) {
        live.current.deps.showToast(`切换词库包失败：${errorText(e)}`);
      }
    },
    [saver, takePack, refreshList],
  );

  // The modal's handlers reject with the error text; the modal shows it.
  const onCreateProfile = useCallback(
    async (name: string) => {
      await saver.flush();
      const created = await api.createProfile(name, '', []);
      const p = await api.switchProfile(created.id);
      takePack(p);
      await refreshList().catch(() => {});
      live.current.deps.showToast(`已创建并切换至项目词库「${p.name}」`);
    },
    [saver, takePack, refreshList],
  );

  const onRenameProfile = useCallback(
    async (id: string, name: string) => {
      const p = await api.renameProfile(id, name);
      await refreshList().catch(() => {});
      live.current.deps.showToast(`已将词库包重命名为「${p.name}」`);
    },
    [refreshList],
  );

  const onDeleteProfile = useCallback(
    async (id: string) => {
      await api.deleteProfile(id);
      const p = await api.switchProfile(DEFAULT_PACK_ID);
      const texts = p.updatedAt ? { dictRaw: p.dictRaw, whitelist: [...p.whitelist] } : live.current.defaultPack;
      setActive(DEFAULT_PACK_ID, texts);
      setBase(texts);
      live.current.deps.onPackChanged();
      await refreshList().catch(() => {});
      live.current.deps.showToast('已删除项目词库包并切回「通用」');
    },
    [setActive, setBase, refreshList],
  );

  /** A damaged pack cannot be chosen, so it is deleted from the list without switching to it. */
  const onDeleteDamagedProfile = useCallback(
    async (id: string) => {
      const row = live.current.packList.find((p) => p.id === id);
      try {
        if (id === live.current.activePackId) return await onDeleteProfile(id);
        await api.deleteProfile(id);
        await refreshList().catch(() => {});
        live.current.deps.showToast(DT.deletedDamaged(row?.name ?? id));
      } catch (e) {
        live.current.deps.showToast(DT.deleteFailed(errorText(e)));
      }
    },
    [onDeleteProfile, refreshList],
  );

  const onExportProfileJson = useCallback(
    async (id: string) => {
      await saver.flush();
      const path = await api.exportProfileJson(id, live.current.deps.autoOpenFolder());
      live.current.deps.showToast(`已导出词库包：${path}`);
    },
    [saver],
  );

  const onImportProfileJson = useCallback(async () => {
    const imported = await api.importProfileJson();
    if (!imported) return;
    const p = await api.switchProfile(imported.id);
    takePack(p);
    await refreshList().catch(() => {});
    live.current.deps.showToast(`已导入并切换至词库包「${p.name}」`);
  }, [takePack, refreshList]);

  const onImportToml = useCallback(async () => {
    try {
      const cfg = await api.importDepartmentToml();
      if (!cfg) return;
      const l = live.current;
      const merged = mergeDepartmentConfig(l.activePack.dictRaw, l.activePack.whitelist, l.deps.autoDictTerms, cfg);
      setActive(l.activePackId, { dictRaw: merged.dictRaw, whitelist: merged.whitelist });
      await saver.saveNow();
      live.current.deps.showToast(mergeSummary(merged));
    } catch (e) {
      live.current.deps.showToast(`导入配置失败：${errorText(e)}`);
    }
  }, [saver, setActive]);

  const onExportToml = useCallback(async () => {
    const l = live.current;
    try {
      const path = await api.exportDepartmentToml({
        whitelist: l.activePack.whitelist,
        dictRaw: l.activePack.dictRaw,
        autoDictTerms: [...l.deps.autoDictTerms],
        filename: DICT_FILE,
        autoOpenFolder: l.deps.autoOpenFolder(),
      });
      live.current.deps.showToast(`已导出处室共享配置：${path}`);
    } catch {
      // The export shows nothing on failure.
    }
  }, []);

  const onClearAutoDictTerms = useCallback(() => {
    const l = live.current;
    const text = removeAutoTermLines(l.activePack.dictRaw, l.deps.autoDictTerms);
    l.deps.setAutoDictTerms(new Set());
    setActive(l.activePackId, { dictRaw: text, whitelist: l.activePack.whitelist });
    void saver.saveNow();
    l.deps.showToast('已清理全部模型自动词条');
  }, [saver, setActive]);

  const onResetDefault = useCallback(() => {
    const l = live.current;
    l.deps.setAutoDictTerms(new Set());
    setActive(l.activePackId, { dictRaw: SAMPLE_DICT_RAW, whitelist: [...DEFAULT_WHITELIST] });
    void saver.saveNow();
    l.deps.showToast('已恢复默认示例词库与白名单');
  }, [saver, setActive]);

  /** The active pack id as it is now, for the preferences record. */
  const currentPackId = useCallback(() => live.current.activePackId, []);
  /** The active pack's texts as they are now, for handlers that run between renders. */
  const currentPack = useCallback(() => live.current.activePack, []);

  return {
    activePackId,
    currentPackId,
    currentPack,
    storeActive,
    activePack,
    defaultPack,
    packList,
    applyStartup,
    saver,
    onChangeDictRaw,
    onAddWhitelist,
    onRemoveWhitelist,
    onSelectProfile,
    onCreateProfile,
    onRenameProfile,
    onDeleteProfile,
    onDeleteDamagedProfile,
    onExportProfileJson,
    onImportProfileJson,
    onImportToml,
    onExportToml,
    onClearAutoDictTerms,
    onResetDefault,
  };
}

export type Packs = ReturnType<typeof usePacks>;
