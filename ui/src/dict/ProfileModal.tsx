// The dictionary-pack sheet: create a project pack, or manage the active one (rename, JSON export
// and import, delete). Handlers reject with the error text, which the sheet shows in its error line.
import { useEffect, useRef, useState } from 'react';
import { errorText } from '../bridge/transport';
import type { RedactionProfileSummary } from '../bridge/types';
import { Sheet } from '../ui/sheet';
import '../styles/dict.css';

export type ProfileModalMode = 'create' | 'manage' | null;

export interface ProfileModalProps {
  mode: ProfileModalMode;
  activeProfile: RedactionProfileSummary;
  onClose: () => void;
  onCreate: (name: string) => Promise<void>;
  onRename: (id: string, name: string) => Promise<void>;
  onDelete: (id: string) => Promise<void>;
  onExportJson: (id: string) => Promise<void>;
  onImportJson: () => Promise<void>;
}

const NAME_MAX = 60;

export function ProfileModal({
  mode,
  activeProfile,
  onClose,
  onCreate,
  onRename,
  onDelete,
  onExportJson,
  onImportJson,
}: ProfileModalProps) {
  const [name, setName] = useState('');
  const [rename, setRename] = useState(activeProfile.name);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const isDefault = activeProfile.isDefault || activeProfile.id === 'default';

  useEffect(() => {
    setName('');
    setRename(activeProfile.name);
    setError('');
    setBusy(false);
    setConfirmDelete(false);
    if (mode === 'create') setTimeout(() => nameRef.current?.focus(), 0);
  }, [mode, activeProfile.id, activeProfile.name]);

  /** Runs one action with the buttons disabled; closes on success when asked to. */
  const run = async (action: () => Promise<void>, closeAfter: boolean) => {
    setBusy(true);
    setError('');
    try {
      await action();
      if (closeAfter) onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const create = () => {
    if (busy) return;
    if (!name.trim()) return setError('请输入项目或客户名称');
    void run(() => onCreate(name), true);
  };
  const saveName = () => {
    if (busy) return;
    if (!rename.trim()) return setError('名称不能为空');
    void run(() => onRename(activeProfile.id, rename), true);
  };

  if (mode === 'create') {
    return (
      <Sheet
        open
        title="新建项目 / 客户词库包"
        onClose={onClose}
        closeText="关闭"
        testId="profile-modal"
        footer={
          <>
            <button type="button" className="btn" disabled={busy} onClick={onClose}>
              取消
            </button>
            <button type="button" className="btn btn-primary" disabled={busy} onClick={create} data-testid="profile-create-submit">
              创建并切换
            </button>
          </>
        }
      >
        <p className="profile-modal-text">
          为特定客户或项目维护专属必脱词与白名单；脱敏时自动叠加「通用」基础词库，全量数据仅保存在本机。
        </p>
        <label className="field-label" htmlFor="profile-create-name">
          项目 / 客户名称
        </label>
        <input
          id="profile-create-name"
          ref={nameRef}
          className="text-input wide"
          maxLength={NAME_MAX}
          placeholder="例如：华东区域客户 · 2026 年度审计"
          value={name}
          disabled={busy}
          data-testid="profile-create-name"
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') create();
          }}
        />
        <div className="field-error" role="alert">
          {error}
        </div>
      </Sheet>
    );
  }

  if (mode !== 'manage') return null;
  return (
    <Sheet open title={`管理词库包：${activeProfile.name}`} onClose={onClose} closeText="关闭" testId="profile-modal">
      <div className="profile-counts">
        <span>
          专属必脱词：<b className="tabular">{activeProfile.dictCount}</b> 条
        </span>
        <span>
          专属白名单：<b className="tabular">{activeProfile.whitelistCount}</b> 条
        </span>
      </div>
      {isDefault ? (
        <p className="profile-modal-text caption">
          「通用」为内置基础词库包，不可重命名或删除；所有项目词库包在脱敏时均自动叠加「通用」词库。
        </p>
      ) : (
        <section className="profile-section">
          <div className="profile-section-title">重命名词库包</div>
          <div className="profile-row">
            <input
              className="text-input"
              maxLength={NAME_MAX}
              value={rename}
              disabled={busy}
              aria-label="重命名词库包"
              data-testid="profile-rename-input"
              onChange={(e) => setRename(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') saveName();
              }}
            />
            <button type="button" className="btn" disabled={busy} onClick={saveName}>
              保存名称
            </button>
          </div>
        </section>
      )}
      <section className="profile-section">
        <div className="profile-section-title">本地文件迁移（单文件 .json · 不上云）</div>
        <div className="profile-row">
          <button type="button" className="btn" disabled={busy} onClick={() => void run(() => onExportJson(activeProfile.id), false)}>
            导出当前词库包 (.json)
          </button>
          <button type="button" className="btn" disabled={busy} onClick={() => void run(onImportJson, true)}>
            导入词库包 (.json)
          </button>
        </div>
      </section>
      {!isDefault && (
        <section className="profile-section danger">
          {confirmDelete ? (
            <div className="profile-row">
              <span className="profile-danger-text">确认永久删除「{activeProfile.name}」？删除后将自动切回「通用」。</span>
              <button type="button" className="btn" disabled={busy} onClick={() => setConfirmDelete(false)}>
                取消
              </button>
              <button
                type="button"
                className="btn btn-danger"
                disabled={busy}
                data-testid="profile-delete-confirm"
                onClick={() => void run(() => onDelete(activeProfile.id), true)}
              >
                确认删除
              </button>
            </div>
          ) : (
            <button type="button" className="btn btn-danger-ghost" disabled={busy} onClick={() => setConfirmDelete(true)}>
              删除「{activeProfile.name}」词库包
            </button>
          )}
        </section>
      )}
      <div className="field-error" role="alert">
        {error}
      </div>
    </Sheet>
  );
}
