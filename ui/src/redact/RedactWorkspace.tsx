// The 批量脱敏 tab: the rule bar, the classification banner and the three panes (queue, source,
// preview). Each part reads what it shows from the redaction area; the props are what belongs to
// other areas (preferences, models, the dictionary's review handlers, the root's sheets).
import { memo, type ReactNode } from 'react';
import type { OfflineModelInfo, RuleConfig } from '../bridge/types';
import { useRedaction, useRedactionActions, type RuleKey } from './useRedaction';
import { PreviewPane, type ReviewHandlers } from './PreviewPane';
import { QueuePane } from './QueuePane';
import { activeResult } from './redaction_state';
import { RuleBar } from './RuleBar';
import { SourcePane } from './SourcePane';
import '../styles/redact.css';

export interface RedactWorkspaceProps {
  rules: RuleConfig;
  offlineModelEnabled: boolean;
  models: readonly OfflineModelInfo[];
  autoAddModelTerms: boolean;
  appendGuardPrompt: boolean;
  isDraggingFile: boolean;
  /** The pack switcher, rendered by the dictionary's own view. */
  profileSwitcher?: ReactNode;
  review: ReviewHandlers;
  onOpenModelSettings: () => void;
  onOpenBatchExport: () => void;
}

const NO_HITS: readonly string[] = [];

function SecretBanner() {
  const docId = useRedaction((s) => s.activeDocId);
  const hits = useRedaction((s) => activeResult(s)?.secretHits ?? NO_HITS);
  const dismissed = useRedaction((s) => (docId ? s.dismissedSecrets[docId] === true : false));
  const { onDismissSecret } = useRedactionActions();
  if (!docId || hits.length === 0 || dismissed) return null;
  return (
    <div className="secret-banner" role="alert">
      <span>
        当前文档含密级标识（{hits.join('、')}）：已默认移出批量导出勾选，此类资料不推荐使用本工具，按规定不应发送至外部 AI。
      </span>
      <button type="button" className="btn btn-sm" onClick={() => onDismissSecret(docId)}>
        知道了
      </button>
    </div>
  );
}

export const RedactWorkspace = memo(function RedactWorkspace(p: RedactWorkspaceProps) {
  const activeDocId = useRedaction((s) => s.activeDocId);
  const { onToggleRule } = useRedactionActions();
  return (
    <section className="redact-workspace" aria-label="批量脱敏">
      <RuleBar
        rules={p.rules}
        offlineModelEnabled={p.offlineModelEnabled}
        models={p.models}
        profileSwitcher={p.profileSwitcher}
        onToggleRule={onToggleRule}
        onOpenModelSettings={p.onOpenModelSettings}
      />
      <SecretBanner />
      <div className="redact-panes">
        <QueuePane
          isDraggingFile={p.isDraggingFile}
          sharedMapping={p.rules.sharedMapping}
          onToggleSharedMapping={() => onToggleRule('sharedMapping' satisfies RuleKey)}
          onOpenBatchExport={p.onOpenBatchExport}
        />
        <SourcePane />
        <PreviewPane
          key={activeDocId ?? ''}
          review={p.review}
          models={p.models}
          autoAddModelTerms={p.autoAddModelTerms}
          appendGuardPrompt={p.appendGuardPrompt}
          sharedMapping={p.rules.sharedMapping}
          onOpenModelSettings={p.onOpenModelSettings}
        />
      </div>
    </section>
  );
});
