// The 批量脱敏 tab: the rule bar, the classification banner and the three panes (queue, source,
// preview). A view of the root's state; it keeps no state of its own beyond the preview's.
import type { ReactNode } from 'react';
import type {
  ActiveModelBackendInfo,
  DiscoveredTerm,
  MappingEntry,
  OfflineModelInfo,
  RuleConfig,
} from '../bridge/types';
import type { RuleKey } from '../app/state/useRedaction';
import { PreviewPane, type ReviewHandlers } from './PreviewPane';
import { QueuePane, type QueuePaneProps } from './QueuePane';
import { RuleBar } from './RuleBar';
import { SourcePane } from './SourcePane';
import '../styles/redact.css';

/** The queue pane's inputs come straight from the root; its shared-mapping box is a rule switch. */
type QueueInputs = Omit<QueuePaneProps, 'sharedMapping' | 'onToggleSharedMapping'>;

export interface RedactWorkspaceProps extends ReviewHandlers, QueueInputs {
  rules: RuleConfig;
  offlineModelEnabled: boolean;
  models: OfflineModelInfo[];
  activeInferenceBackends: ActiveModelBackendInfo[];
  modelWarnings: string[];
  dismissedSecrets: Record<string, boolean>;
  selectedMapping: MappingEntry | null;
  discoveredTerms: DiscoveredTerm[];
  autoAddModelTerms: boolean;
  appendGuardPrompt: boolean;
  /** The pack switcher, rendered by the dictionary's own view. */
  profileSwitcher?: ReactNode;
  onToggleRule: (key: RuleKey) => void;
  onOpenModelSettings: () => void;
  onUpdateDocContent: (id: string, content: string) => void;
  onConvertOfficeToPlainText: (id: string) => void;
  onDismissSecret: (id: string) => void;
  onToggleAppendGuard: (on: boolean) => void;
  onCopyOriginal: () => void;
  onCopyRedacted: () => void;
}

export function RedactWorkspace(p: RedactWorkspaceProps) {
  const doc = p.docs.find((d) => d.id === p.activeDocId) ?? null;
  const result = doc ? (p.resultsMap[doc.id] ?? null) : null;
  const secretDue = doc !== null && result !== null && result.secretHits.length > 0 && !p.dismissedSecrets[doc.id];
  return (
    <section className="redact-workspace" aria-label="批量脱敏">
      <RuleBar
        rules={p.rules}
        offlineModelEnabled={p.offlineModelEnabled}
        models={p.models}
        profileSwitcher={p.profileSwitcher}
        onToggleRule={p.onToggleRule}
        onOpenModelSettings={p.onOpenModelSettings}
      />
      {secretDue && (
        <div className="secret-banner" role="alert">
          <span>
            当前文档含密级标识（{result.secretHits.join('、')}）：已默认移出批量导出勾选，此类资料不推荐使用本工具，按规定不应发送至外部 AI。
          </span>
          <button type="button" className="btn btn-sm" onClick={() => p.onDismissSecret(doc.id)}>
            知道了
          </button>
        </div>
      )}
      <div className="redact-panes">
        <QueuePane {...p} sharedMapping={p.rules.sharedMapping} onToggleSharedMapping={() => p.onToggleRule('sharedMapping')} />
        <SourcePane
          doc={doc}
          queueEmpty={p.docs.length === 0}
          onUpdateDocContent={p.onUpdateDocContent}
          onConvertOfficeToPlainText={p.onConvertOfficeToPlainText}
          onCopyOriginal={p.onCopyOriginal}
        />
        <PreviewPane
          key={p.activeDocId ?? ''}
          result={result}
          models={p.models}
          activeBackends={p.activeInferenceBackends}
          modelWarnings={p.modelWarnings}
          selectedMapping={p.selectedMapping}
          discoveredTerms={p.discoveredTerms}
          autoAddModelTerms={p.autoAddModelTerms}
          appendGuardPrompt={p.appendGuardPrompt}
          sharedMapping={p.rules.sharedMapping}
          onOpenModelSettings={p.onOpenModelSettings}
          onToggleAppendGuard={p.onToggleAppendGuard}
          onCopyRedacted={p.onCopyRedacted}
          onSelectToken={p.onSelectToken}
          onAddToWhitelist={p.onAddToWhitelist}
          onSaveModelTermToDict={p.onSaveModelTermToDict}
          onQuickAddSelectionTerm={p.onQuickAddSelectionTerm}
          onQuickSessionRedactTerm={p.onQuickSessionRedactTerm}
          onOpenDiscoverSheet={p.onOpenDiscoverSheet}
          onAddAllDiscovered={p.onAddAllDiscovered}
        />
      </div>
    </section>
  );
}
