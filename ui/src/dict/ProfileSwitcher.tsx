// The "词库：" pill and its menu: which dictionary pack is active, switching packs, the ways to
// create or manage one, and deleting a pack whose file is damaged (it cannot be chosen, so the
// manage sheet of the active pack never reaches it).
import { useEffect, useRef, useState } from 'react';
import type { RedactionProfileSummary } from '../bridge/types';
import { DT } from './dictionary_texts';
import { activeSummary, isDamagedPack } from './packs';
import '../styles/dict.css';

export interface ProfileSwitcherProps {
  profiles: RedactionProfileSummary[];
  activeProfileId: string;
  onSelectProfile: (id: string) => void;
  onOpenCreate: () => void;
  onOpenManage: () => void;
  /** Deletes a damaged pack and every copy kept of it, after a second click confirms. */
  onDeleteDamaged: (id: string) => void;
  /** "profile" in the redact workspace, "dict-profile" on the dictionary page. */
  testIdPrefix: string;
}

export function ProfileSwitcher({
  profiles,
  activeProfileId,
  onSelectProfile,
  onOpenCreate,
  onOpenManage,
  onDeleteDamaged,
  testIdPrefix,
}: ProfileSwitcherProps) {
  const [open, setOpen] = useState(false);
  const [confirming, setConfirming] = useState<string | null>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const active = activeSummary(profiles, activeProfileId);
  const isDefault = active.isDefault || active.id === 'default';

  useEffect(() => {
    if (!open) {
      setConfirming(null);
      return;
    }
    const onDown = (e: MouseEvent) => {
      if (boxRef.current && !boxRef.current.contains(e.target as Node)) setOpen(false);
    };
    // Escape closes the menu and nothing else (not a sheet behind it).
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open]);

  return (
    <div className="profile-switcher" ref={boxRef}>
      <button
        type="button"
        className={isDefault ? 'profile-pill' : 'profile-pill project'}
        title={isDefault ? DT.pillTitleDefault : DT.pillTitleProject(active.name)}
        aria-haspopup="menu"
        aria-expanded={open}
        data-testid={`${testIdPrefix}-switcher`}
        onClick={() => setOpen((o) => !o)}
      >
        {DT.pill(active.name)}
      </button>
      {open && (
        <div className="profile-menu" role="menu" data-testid={`${testIdPrefix}-menu`}>
          {profiles.map((p) => {
            const damaged = isDamagedPack(p);
            // The built-in pack stays usable: a damaged file of its own leaves the built-in content.
            const unusable = damaged && !p.isDefault;
            const row = (
              <button
                key={p.id}
                type="button"
                role="menuitemradio"
                aria-checked={p.id === active.id}
                className="profile-menu-item"
                data-testid={`${testIdPrefix}-option-${p.id}`}
                disabled={unusable}
                title={damaged ? DT.damagedNote(p) : undefined}
                onClick={() => {
                  setOpen(false);
                  if (p.id !== active.id) onSelectProfile(p.id);
                }}
              >
                <span className="profile-check">{p.id === active.id ? '✓' : ''}</span>
                <span className="profile-name">{p.name}</span>
                {p.isDefault && <span className="badge profile-base-tag">{DT.baseTag}</span>}
                {damaged ? (
                  <span className="badge">{DT.damagedLabel}</span>
                ) : (
                  <span className="caption tabular">{DT.termCount(p.dictCount)}</span>
                )}
              </button>
            );
            if (!unusable) return row;
            const sure = confirming === p.id;
            const confirmId = `${testIdPrefix}-confirm-${p.id}`;
            return (
              <div key={p.id}>
                <div className="profile-menu-damaged">
                  {row}
                  <button
                    type="button"
                    role="menuitem"
                    className={sure ? 'btn btn-sm btn-danger' : 'btn btn-sm btn-danger-ghost'}
                    data-testid={`${testIdPrefix}-delete-${p.id}`}
                    title={sure ? DT.confirmDeleteDamagedNote(p) : DT.deleteDamagedTitle(p)}
                    aria-describedby={sure ? confirmId : undefined}
                    onClick={() => {
                      if (!sure) return setConfirming(p.id);
                      setOpen(false);
                      onDeleteDamaged(p.id);
                    }}
                  >
                    {sure ? DT.confirmDeleteDamaged : DT.deleteDamaged}
                  </button>
                </div>
                {sure && (
                  <div id={confirmId} className="profile-menu-confirm caption" data-testid={confirmId}>
                    {DT.confirmDeleteDamagedNote(p)}
                  </div>
                )}
              </div>
            );
          })}
          <div className="profile-menu-note caption">{DT.menuNote}</div>
          <button
            type="button"
            role="menuitem"
            className="profile-menu-item action"
            data-testid={`${testIdPrefix}-create`}
            onClick={() => {
              setOpen(false);
              onOpenCreate();
            }}
          >
            {DT.create}
          </button>
          <button
            type="button"
            role="menuitem"
            className="profile-menu-item action"
            data-testid={`${testIdPrefix}-manage`}
            onClick={() => {
              setOpen(false);
              onOpenManage();
            }}
          >
            {DT.manage}
          </button>
        </div>
      )}
    </div>
  );
}
