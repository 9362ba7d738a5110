// A ten-second play-through of the redact, send and restore cycle on a made-up contract clause.
// It shows an example only and never touches the queues.
import { useEffect, useState, type ReactNode } from 'react';
import { Sheet } from '../ui/sheet';
import '../styles/onboarding.css';

export const WALK_STEP_MS = 2500;

interface WalkStep {
  tab: string;
  heading: string;
  summary: string;
  tag: string;
}

export const WALK_STEPS: readonly WalkStep[] = [
  {
    tab: '1. 原文在本地',
    heading: '敏感原文始终留在你的电脑里',
    summary: '合同、纪要中的公司名、姓名与金额先在本地内存解析，不上传任何服务器。',
    tag: '仅本机内存',
  },
  {
    tab: '2. 本地确定性替换',
    heading: '本地三层引擎替换为占位符，生成专属钥匙',
    summary: 'L1 词库、L2 正则与 L3 本地模型将敏感信息确定性替换为统一占位符，同时生成仅存于本机的 .qmap 映射钥匙。',
    tag: '原文与钥匙均未离开本机',
  },
  {
    tab: '3. AI 仅见占位符',
    heading: '外部 AI 只能看到脱敏占位符，无法还原真实信息',
    summary: '将脱敏稿交给任意外部 AI 润色或总结，AI 保留占位符结构并返回改写结果。',
    tag: '外部 AI 侧零真实敏感词',
  },
  {
    tab: '4. 本地单遍还原',
    heading: '回到本机，用 .qmap 钥匙单遍无损填回原文',
    summary: '本地单遍扫描匹配占位符，瞬间还原真实单位、姓名与金额，避免链式污染且不留残留标记。',
    tag: '本地无损闭环',
  },
];

// The example: a made-up company, contact person and amount.
const COMPANY = '青禾数智科技有限公司';
const PERSON = '林知远';
const AMOUNT = '380 万元';

function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="walk-card">
      <div className="walk-card-title">{title}</div>
      <div>{children}</div>
    </div>
  );
}

const Hl = ({ children }: { children: ReactNode }) => <span className="walk-hl">{children}</span>;
const Tok = ({ children }: { children: ReactNode }) => <span className="chip">{children}</span>;
const Back = ({ children }: { children: ReactNode }) => <span className="walk-back">{children}</span>;

function Stage({ step }: { step: number }) {
  switch (step) {
    case 0:
      return (
        <div className="walk-stage">
          <Card title="本机原文片段（未脱敏）">
            甲方委托<Hl>{COMPANY}</Hl>承建数据平台，由项目联系人<Hl>{PERSON}</Hl>负责对接，合同总价<Hl>{AMOUNT}</Hl>，于验收后一次付清。
            <div className="walk-tags">
              <span className="badge">单位：{COMPANY}</span>
              <span className="badge">人名：{PERSON}</span>
              <span className="badge">金额：380万元</span>
            </div>
          </Card>
        </div>
      );
    case 1:
      return (
        <div className="walk-stage two">
          <Card title="脱敏后文本（本地生成）">
            甲方委托<Tok>〔企01〕</Tok>承建数据平台，由项目联系人<Tok>〔人01〕</Tok>负责对接，合同总价<Tok>〔金01〕</Tok>，于验收后一次付清。
          </Card>
          <Card title="本机 .qmap 映射钥匙（仅驻留本机）">
            <ul className="walk-keys">
              <li>
                <Tok>〔企01〕</Tok>→<span>{COMPANY}</span>
                <span className="walk-layer">L1 词库</span>
              </li>
              <li>
                <Tok>〔人01〕</Tok>→<span>{PERSON}</span>
                <span className="walk-layer">L3 模型</span>
              </li>
              <li>
                <Tok>〔金01〕</Tok>→<span>{AMOUNT}</span>
                <span className="walk-layer">L2 正则</span>
              </li>
            </ul>
          </Card>
        </div>
      );
    case 2:
      return (
        <div className="walk-stage two">
          <Card title="发给外部 AI 的脱敏稿">
            请润色下面的合同条款，并原样保留所有〔…〕占位符：甲方委托<Tok>〔企01〕</Tok>承建数据平台，由项目联系人<Tok>〔人01〕</Tok>负责对接，合同总价<Tok>〔金01〕</Tok>，于验收后一次付清。
          </Card>
          <Card title="外部 AI 返回的润色稿">
            甲方将数据平台建设工作委托<Tok>〔企01〕</Tok>承担，项目联络由<Tok>〔人01〕</Tok>负责；合同总金额为<Tok>〔金01〕</Tok>，经验收合格后一次性支付。
          </Card>
        </div>
      );
    default:
      return (
        <div className="walk-stage">
          <Card title="本机单遍还原终稿（零残留标记）">
            甲方将数据平台建设工作委托<Back>{COMPANY}</Back>承担，项目联络由<Back>{PERSON}</Back>负责；合同总金额为<Back>{AMOUNT}</Back>，经验收合格后一次性支付。
            <div className="walk-tags">
              <span className="badge">精确还原：3 处</span>
              <span className="badge">残留占位符：0 处</span>
              <span className="badge">支持阅后即焚清空内存</span>
            </div>
          </Card>
        </div>
      );
  }
}

export function WalkthroughModal({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [step, setStep] = useState(0);
  const [playing, setPlaying] = useState(false);
  const last = WALK_STEPS.length - 1;

  useEffect(() => {
    setStep(0);
    setPlaying(open);
  }, [open]);

  // One step every 2.5 s; 2.5 s after the last step is reached the play stops there.
  useEffect(() => {
    if (!open || !playing) return;
    const timer = setTimeout(() => {
      if (step < last) setStep(step + 1);
      else setPlaying(false);
    }, WALK_STEP_MS);
    return () => clearTimeout(timer);
  }, [open, playing, step, last]);

  const go = (i: number) => {
    setPlaying(false);
    setStep(Math.max(0, Math.min(i, last)));
  };
  const togglePlay = () => {
    if (playing) setPlaying(false);
    else if (step === last) {
      setStep(0);
      setPlaying(true);
    } else setPlaying(true);
  };
  const s = WALK_STEPS[step];

  return (
    <Sheet
      open={open}
      title="10 秒本地脱敏原理演练"
      onClose={onClose}
      width={680}
      testId="walkthrough"
      closeText="关闭"
      headerExtra={
        <>
          <span className="badge walk-badge">示例演示 · 不影响当前队列</span>
          <span className="tour-spacer" />
        </>
      }
      footer={
        <>
          <div className="walk-foot-left">
            <button type="button" className="btn btn-sm" onClick={togglePlay}>
              {playing ? '暂停演示' : step === last ? '重新播放' : '继续播放'}
            </button>
            <span className="caption tabular">
              {step + 1} / {WALK_STEPS.length}
            </span>
          </div>
          <button type="button" className="btn btn-sm" disabled={step === 0} onClick={() => go(step - 1)}>
            上一步
          </button>
          {step === last ? (
            <button type="button" className="btn btn-sm btn-primary" onClick={onClose}>
              完成了解
            </button>
          ) : (
            <button type="button" className="btn btn-sm btn-primary" onClick={() => go(step + 1)}>
              下一步
            </button>
          )}
        </>
      }
    >
      <div className="walk-tabs" role="tablist" aria-label="演练步骤">
        {WALK_STEPS.map((w, i) => (
          <button
            key={w.tab}
            type="button"
            role="tab"
            aria-selected={i === step}
            className={i < step ? 'walk-tab past' : 'walk-tab'}
            onClick={() => go(i)}
          >
            {w.tab}
          </button>
        ))}
      </div>
      <div className="walk-heading">
        <span>{s.heading}</span>
        <span className="badge walk-tag">{s.tag}</span>
      </div>
      <p className="walk-summary">{s.summary}</p>
      <Stage step={step} />
    </Sheet>
  );
}
