// The 词库与白名单 tab: the active pack's must-redact dictionary (list, text and batch modes) and its
// whitelist. Everything typed here is local view state; the pack itself lives in the root.
import { useMemo, useState } from 'react';
import type { DictGroup, EntityCategory, PlaceholderStyle, RedactionProfileSummary } from '../bridge/types';
import { CODE_OF_CATEGORY } from '../shared/constants';
import { bracketPair, parseDictRaw, serializeDictGroups } from '../shared/dict';
import { Sheet } from '../ui/sheet';
import { OFFERED_CATEGORIES, parseBatchRows, splitShortForms, visibleGroups, type CategoryFilter } from './dict_text';
import { activeSummary } from './packs';
import { ProfileSwitcher } from './ProfileSwitcher';
import '../styles/dict.css';

export interface DictionaryPageProps {
  dictRaw: string;
  autoDictTerms: ReadonlySet<string>;
  whitelist: string[];
  placeholderStyle: PlaceholderStyle;
  profiles: RedactionProfileSummary[];
  activeProfileId: string;
  onSelectProfile: (id: string) => void;
  onOpenCreateProfile: () => void;
  onOpenManageProfile: () => void;
  onDeleteDamagedProfile: (id: string) => void;
  onChangeDictRaw: (text: string, debounce: boolean) => void;
  onClearAutoDictTerms: () => void;
  onExportToml: () => void;
  onImportToml: () => void;
  onResetDefault: () => void;
  onAddWhitelist: (entry: string) => void;
  onRemoveWhitelist: (entry: string) => void;
}

const EXAMPLE_ORG = '澜川能源集团有限公司';
const BATCH_PLACEHOLDER = `示例：\n${EXAMPLE_ORG}\t澜川集团\t澜川能源\n青岚山风电二期项目\t青岚二期`;

export function DictionaryPage(props: DictionaryPageProps) {
  const { dictRaw, autoDictTerms, whitelist, placeholderStyle, profiles, activeProfileId, onChangeDictRaw } = props;
  const [textMode, setTextMode] = useState(false);
  const [filter, setFilter] = useState<CategoryFilter>('all');
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState<EntityCategory>('org');
  const [primary, setPrimary] = useState('');
  const [shortForms, setShortForms] = useState('');
  const [batchOpen, setBatchOpen] = useState(false);
  const [batchCategory, setBatchCategory] = useState<EntityCategory>('org');
  const [batchText, setBatchText] = useState('');
  const [aliasRow, setAliasRow] = useState<number | null>(null);
  const [aliasText, setAliasText] = useState('');
  const [whiteText, setWhiteText] = useState('');
  const [confirmReset, setConfirmReset] = useState(false);

  const groups = useMemo(() => parseDictRaw(dictRaw, autoDictTerms), [dictRaw, autoDictTerms]);
  const shown = useMemo(() => visibleGroups(groups, filter, search), [groups, filter, search]);
  const active = activeSummary(profiles, activeProfileId);
  const isDefault = active.isDefault || active.id === 'default';
  const [open, close] = bracketPair(placeholderStyle);

  /** Every list-mode edit rewrites the whole text and saves it at once. */
  const commit = (next: DictGroup[]) => onChangeDictRaw(serializeDictGroups(next), false);

  const add = () => {
    const full = primary.trim();
    if (!full) return;
    commit([{ primary: full, aliases: splitShortForms(shortForms, full), category, autoAdded: false }, ...groups]);
    setPrimary('');
    setShortForms('');
  };
  const importBatch = () => {
    const rows = parseBatchRows(batchText, batchCategory);
    if (rows.length === 0) return;
    commit([...rows, ...groups]);
    setBatchOpen(false);
    setBatchText('');
  };
  const addAlias = (index: number) => {
    const alias = aliasText.trim();
    const g = groups[index];
    if (alias && g && !g.aliases.includes(alias) && alias !== g.primary) {
      commit(groups.map((x, i) => (i === index ? { ...x, aliases: [...x.aliases, alias] } : x)));
    }
    setAliasRow(null);
    setAliasText('');
  };
  const removeAlias = (index: number, alias: string) =>
    commit(groups.map((x, i) => (i === index ? { ...x, aliases: x.aliases.filter((a) => a !== alias) } : x)));
  const removeGroup = (index: number) => commit(groups.filter((_, i) => i !== index));
  const addWhite = () => {
    const entry = whiteText.trim();
    if (entry) props.onAddWhitelist(entry);
    setWhiteText('');
  };

  const countOf = (c: EntityCategory) => groups.filter((g) => g.category === c).length;

  return (
    <section className="dict-page" aria-label="词库与白名单" data-testid="dict-page">
      <div className="dict-packbar">
        <ProfileSwitcher
          profiles={profiles}
          activeProfileId={activeProfileId}
          onSelectProfile={props.onSelectProfile}
          onOpenCreate={props.onOpenCreateProfile}
          onOpenManage={props.onOpenManageProfile}
          onDeleteDamaged={props.onDeleteDamagedProfile}
          testIdPrefix="dict-profile"
        />
        <span className="caption dict-pack-hint">
          {isDefault
            ? '当前为「通用」基础词库（所有项目场景默认叠加生效）'
            : `正在编辑「${active.name}」专属词库（脱敏时自动叠加「通用」基础词库）`}
        </span>
        <button type="button" className="btn btn-sm" onClick={props.onOpenManageProfile}>
          管理词库包
        </button>
      </div>

      <div className="dict-panes">
        <div className="dict-pane dict-main">
          <div className="dict-pane-head">
            <h3>本单位必脱词库（最高优先级 · 全队列实时生效）</h3>
            <div className="dict-pane-actions">
              {!textMode && (
                <button type="button" className="btn btn-sm" onClick={() => setBatchOpen((o) => !o)}>
                  批量粘贴导入
                </button>
              )}
              <button
                type="button"
                className="btn btn-sm"
                data-testid="dict-mode-toggle"
                onClick={() => {
                  setTextMode((t) => !t);
                  setBatchOpen(false);
                }}
              >
                {textMode ? '返回列表模式' : '文本模式'}
              </button>
              <button type="button" className="btn btn-sm" onClick={props.onImportToml}>
                导入配置
              </button>
              <button type="button" className="btn btn-sm" onClick={props.onExportToml}>
                导出配置
              </button>
              <button type="button" className="btn btn-sm btn-ghost" onClick={() => setConfirmReset(true)}>
                恢复默认示例
              </button>
            </div>
          </div>

          {textMode ? (
            <textarea
              className="dict-text"
              spellCheck={false}
              aria-label="词库文本"
              data-testid="dict-text"
              value={dictRaw}
              onChange={(e) => onChangeDictRaw(e.target.value, true)}
            />
          ) : (
            <>
              <div className="dict-add-row">
                <select
                  aria-label="类别"
                  value={category}
                  data-testid="dict-add-category"
                  onChange={(e) => setCategory(e.target.value as EntityCategory)}
                >
                  {OFFERED_CATEGORIES.map((c) => (
                    <option key={c.value} value={c.value}>
                      {c.label}
                    </option>
                  ))}
                </select>
                <input
                  className="text-input dict-add-primary"
                  placeholder={`输入全称或姓名（${EXAMPLE_ORG}）`}
                  value={primary}
                  data-testid="dict-add-primary"
                  onChange={(e) => setPrimary(e.target.value)}
                  onKeyDown={(e) => e.key === 'Enter' && add()}
                />
                <input
                  className="text-input dict-add-alias"
                  placeholder="简称/别称（选填，逗号隔开）"
                  value={shortForms}
                  data-testid="dict-add-aliases"
                  onChange={(e) => setShortForms(e.target.value)}
                  onKeyDown={(e) => e.key === 'Enter' && add()}
                />
                <button type="button" className="btn btn-primary btn-sm" onClick={add} data-testid="dict-add">
                  添加
                </button>
              </div>

              {batchOpen && (
                <div className="dict-batch" data-testid="dict-batch">
                  <div className="caption">每行一条，支持直接粘贴 Excel 多列（第一列为全称，后续列为简称）</div>
                  <select
                    aria-label="导入类别"
                    value={batchCategory}
                    onChange={(e) => setBatchCategory(e.target.value as EntityCategory)}
                  >
                    {OFFERED_CATEGORIES.map((c) => (
                      <option key={c.value} value={c.value}>
                        导入为：{c.label}
                      </option>
                    ))}
                  </select>
                  <textarea
                    rows={4}
                    placeholder={BATCH_PLACEHOLDER}
                    value={batchText}
                    data-testid="dict-batch-text"
                    onChange={(e) => setBatchText(e.target.value)}
                  />
                  <div className="dict-batch-actions">
                    <button
                      type="button"
                      className="btn btn-sm"
                      onClick={() => {
                        setBatchOpen(false);
                        setBatchText('');
                      }}
                    >
                      取消
                    </button>
                    <button type="button" className="btn btn-sm btn-primary" onClick={importBatch}>
                      确认导入
                    </button>
                  </div>
                </div>
              )}

              <div className="dict-toolbar">
                <button
                  type="button"
                  className="filter-pill"
                  aria-pressed={filter === 'all'}
                  onClick={() => setFilter('all')}
                >
                  全部 ({groups.length})
                </button>
                {OFFERED_CATEGORIES.map((c) => (
                  <button
                    key={c.value}
                    type="button"
                    className="filter-pill"
                    aria-pressed={filter === c.value}
                    onClick={() => setFilter(c.value)}
                  >
                    {c.label} ({countOf(c.value)})
                  </button>
                ))}
                {autoDictTerms.size > 0 && (
                  <button type="button" className="btn btn-sm btn-ghost" onClick={props.onClearAutoDictTerms}>
                    清理自动词条 ({autoDictTerms.size})
                  </button>
                )}
                <input
                  className="text-input dict-search"
                  type="search"
                  placeholder="搜索词条..."
                  value={search}
                  onChange={(e) => setSearch(e.target.value)}
                />
              </div>

              <ul className="dict-list" data-testid="dict-list">
                {shown.map(({ group, index }) => {
                  const code = CODE_OF_CATEGORY[group.category] ?? '词';
                  return (
                    <li key={`${index}-${group.primary}`} className="dict-row" data-testid="dict-row">
                      <span className="badge dict-code">{code}</span>
                      <b className="dict-primary">{group.primary}</b>
                      {autoDictTerms.has(group.primary) && <span className="badge dict-auto">模型自动</span>}
                      {group.aliases.map((a, ai) => (
                        <span key={`${ai}-${a}`} className="dict-alias">
                          {a}
                          <button type="button" aria-label={`删除简称 ${a}`} onClick={() => removeAlias(index, a)}>
                            ×
                          </button>
                        </span>
                      ))}
                      {aliasRow === index ? (
                        <input
                          autoFocus
                          className="text-input dict-alias-input"
                          placeholder="输入简称回车"
                          value={aliasText}
                          onChange={(e) => setAliasText(e.target.value)}
                          onBlur={() => {
                            setAliasRow(null);
                            setAliasText('');
                          }}
                          onKeyDown={(e) => {
                            if (e.key === 'Enter') addAlias(index);
                            if (e.key === 'Escape') {
                              e.stopPropagation();
                              setAliasRow(null);
                              setAliasText('');
                            }
                          }}
                        />
                      ) : (
                        <button
                          type="button"
                          className="btn btn-sm btn-ghost dict-alias-add"
                          onClick={() => {
                            setAliasRow(index);
                            setAliasText('');
                          }}
                        >
                          + 简称
                        </button>
                      )}
                      <span className="dict-token">
                        → {open}
                        {code}
                        {close}
                      </span>
                      <button
                        type="button"
                        className="close-btn"
                        aria-label={`删除词条 ${group.primary}`}
                        onClick={() => removeGroup(index)}
                      >
                        ×
                      </button>
                    </li>
                  );
                })}
              </ul>
            </>
          )}
        </div>

        <div className="dict-pane dict-white">
          <div className="dict-pane-head">
            <h3>永不脱敏白名单（防止误杀公共机构）</h3>
            <span className="caption tabular">{whitelist.length} 条</span>
          </div>
          <div className="dict-add-row">
            <input
              className="text-input"
              placeholder="输入机构或专有名词，回车添加..."
              value={whiteText}
              data-testid="white-input"
              onChange={(e) => setWhiteText(e.target.value)}
              onKeyDown={(e) => e.key === 'Enter' && addWhite()}
            />
            <button type="button" className="btn btn-sm" onClick={addWhite}>
              添加
            </button>
          </div>
          <div className="white-tags" data-testid="white-list">
            {whitelist.map((w, i) => (
              <span key={`${i}-${w}`} className="white-tag">
                {w}
                <button type="button" aria-label={`移除白名单 ${w}`} onClick={() => props.onRemoveWhitelist(w)}>
                  ×
                </button>
              </span>
            ))}
          </div>
        </div>
      </div>

      <Sheet
        open={confirmReset}
        title="确认恢复默认示例？"
        onClose={() => setConfirmReset(false)}
        closeText="×"
        testId="dict-reset-confirm"
        footer={
          <>
            <button type="button" className="btn" onClick={() => setConfirmReset(false)}>
              取消
            </button>
            <button
              type="button"
              className="btn btn-danger"
              onClick={() => {
                setConfirmReset(false);
                props.onResetDefault();
              }}
            >
              确认恢复默认
            </button>
          </>
        }
      >
        此操作将用内置示例词库与默认白名单覆盖当前的本机词库配置，并立即保存到本机。建议先点击「导出配置」备份当前词库。
      </Sheet>
    </section>
  );
}
