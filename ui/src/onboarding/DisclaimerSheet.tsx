// The terms of use. On first start (gate mode) they must be accepted before the window can be
// used; later the disclaimer bar opens them to read (view mode).
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { Sheet } from '../ui/sheet';
import { nextTrapFocus } from './focus_trap';
import '../styles/onboarding.css';

export interface DisclaimerSheetProps {
  open: boolean;
  mode?: 'gate' | 'view';
  onClose: () => void;
  onAccept: () => Promise<void>;
  /** Answers whether the application is leaving. */
  onDisagree: () => Promise<boolean>;
}

export const REFUSED_NOTICE =
  '您未同意免责声明，无法进入主工作区。桌面客户端将直接退出；浏览器预览模式下请直接关闭当前标签页，或勾选同意后继续使用。';

/** The full text that consent is given to; the gate shows it above the consent box. */
export function DisclaimerText() {
  return (
    <div className="disclaimer-body" data-testid="disclaimer-text">
      <div className="disclaimer-note">
        <strong>纯本机离线说明：</strong>
        本软件所有文档脱敏与还原均在本机离线完成，不会向任何外部服务器上传您的文档内容。
      </div>
      <ol className="disclaimer-items">
        <li>
          <strong>辅助脱敏定位：</strong>
          本软件为纯本机离线运行的辅助脱敏工具，受自然语言歧义、文档排版及复杂上下文影响，无法保证 100% 识别所有敏感信息。
        </li>
        <li>
          <strong>人工复核义务：</strong>
          用户在将脱敏结果外发或提交至外部 AI 平台前，必须逐项人工复核确认，并对最终外发内容承担全部安全与合规责任。
        </li>
        <li>
          <strong>涉密红线禁区：</strong>
          凡涉及国家秘密（绝密、机密、秘密）、工作秘密、内部资料及单位规定禁止出网的敏感文件，
          <strong>不推荐使用本工具</strong>
          ，严禁上传至任何外部网络或第三方 AI 服务。
        </li>
      </ol>
      <div className="disclaimer-amber">
        <strong>特别提醒：任何文件，无论是脱敏还是还原，使用、提交或外发前，均须由使用者自行逐项核对并确认处理结果。</strong>
        因使用本软件或其处理结果产生的任何问题及后果，由使用者自行承担，软件提供者在法律允许的范围内不承担责任。
      </div>
    </div>
  );
}

export function DisclaimerSheet({ open, mode = 'view', onClose, onAccept, onDisagree }: DisclaimerSheetProps) {
  const gate = mode === 'gate';
  const [agreed, setAgreed] = useState(false);
  const [refused, setRefused] = useState(false);
  const [accepting, setAccepting] = useState(false);
  const busy = useRef(false);
  const dialog = useRef<HTMLDivElement>(null);
  const box = useRef<HTMLInputElement>(null);
  // Consent counts only for a text that has been on screen: the accept button stays off until
  // the end of the text has been scrolled into view (at once when the whole text fits).
  const textEnd = useRef<HTMLDivElement>(null);
  const [textShown, setTextShown] = useState(false);

  // Opening the sheet or changing its mode starts it afresh; done while rendering, so a tick made
  // right after opening is never undone by a late reset.
  const [shownAs, setShownAs] = useState({ open, gate });
  if (shownAs.open !== open || shownAs.gate !== gate) {
    setShownAs({ open, gate });
    setAgreed(false);
    setRefused(false);
    setAccepting(false);
    setTextShown(false);
    busy.current = false;
  }

  useLayoutEffect(() => {
    // Without scrolling: the box sits below the text, whose end must come into view by reading.
    if (open && gate) (box.current ?? dialog.current)?.focus({ preventScroll: true });
  }, [open, gate]);

  useEffect(() => {
    const end = textEnd.current;
    if (!open || !end) return;
    if (typeof IntersectionObserver === 'undefined') {
      setTextShown(true);
      return;
    }
    const seen = new IntersectionObserver((entries) => {
      if (!entries.some((e) => e.isIntersecting)) return;
      setTextShown(true);
      seen.disconnect();
    });
    seen.observe(end);
    return () => seen.disconnect();
  }, [open, gate]);

  useEffect(() => {
    if (!open || !gate) return;
    // Before any other key handler: Tab stays inside the gate.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Tab' || !dialog.current) return;
      const target = nextTrapFocus(dialog.current, document.activeElement, e.shiftKey);
      if (target === undefined) return;
      e.preventDefault();
      e.stopPropagation();
      target.focus();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open, gate]);

  const accept = async () => {
    if (!agreed || busy.current) return;
    busy.current = true;
    setAccepting(true);
    try {
      await onAccept();
    } finally {
      busy.current = false;
      setAccepting(false);
    }
  };

  const disagree = async () => {
    const leaving = await onDisagree();
    if (!leaving) setRefused(true);
  };

  return (
    <Sheet
      open={open}
      title="安全合规与免责声明"
      closable={!gate}
      onClose={onClose}
      width={540}
      zIndex={gate ? 80 : undefined}
      backdropStyle={gate ? { background: 'rgba(15, 23, 42, 0.56)', backdropFilter: 'blur(4px)' } : undefined}
      backdropClass={gate ? 'disclaimer-gate' : undefined}
      dialogRef={dialog}
      testId="disclaimer"
      footer={
        gate ? (
          <>
            <button type="button" className="btn" onClick={() => void disagree()}>
              不同意并退出
            </button>
            <button
              type="button"
              className="btn btn-primary"
              disabled={!agreed || accepting || !textShown}
              onClick={() => void accept()}
            >
              同意并开始使用
            </button>
          </>
        ) : (
          <button type="button" className="btn btn-primary" onClick={onClose}>
            我已知晓
          </button>
        )
      }
    >
      <DisclaimerText />
      <div ref={textEnd} className="disclaimer-end" aria-hidden="true" />
      {gate && (
        <div className="disclaimer-consent">
          <label className="consent-row">
            <input
              ref={box}
              type="checkbox"
              checked={agreed}
              onChange={(e) => {
                setAgreed(e.target.checked);
                if (e.target.checked) setRefused(false);
              }}
            />
            我已阅读并同意上述免责声明
          </label>
          {refused && (
            <div className="disclaimer-refused" role="alert">
              {REFUSED_NOTICE}
            </div>
          )}
        </div>
      )}
    </Sheet>
  );
}
