import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DisclaimerSheet } from '../src/onboarding/DisclaimerSheet';
import { OnboardingTour } from '../src/onboarding/OnboardingTour';
import { TOUR_STEPS } from '../src/onboarding/tour_steps';
import { WalkthroughModal } from '../src/onboarding/WalkthroughModal';

afterEach(() => vi.useRealTimers());

/** Fake time in small slices, so each step's timer is set before the next slice runs. */
function advance(ms: number) {
  for (let t = 0; t < ms; t += 100) act(() => vi.advanceTimersByTime(Math.min(100, ms - t)));
}

const FULL_TEXT = [
  '纯本机离线说明：本软件所有文档脱敏与还原均在本机离线完成，不会向任何外部服务器上传您的文档内容。',
  '辅助脱敏定位：本软件为纯本机离线运行的辅助脱敏工具，受自然语言歧义、文档排版及复杂上下文影响，无法保证 100% 识别所有敏感信息。',
  '人工复核义务：用户在将脱敏结果外发或提交至外部 AI 平台前，必须逐项人工复核确认，并对最终外发内容承担全部安全与合规责任。',
  '涉密红线禁区：凡涉及国家秘密（绝密、机密、秘密）、工作秘密、内部资料及单位规定禁止出网的敏感文件，不推荐使用本工具，严禁上传至任何外部网络或第三方 AI 服务。',
  '特别提醒：任何文件，无论是脱敏还是还原，使用、提交或外发前，均须由使用者自行逐项核对并确认处理结果。因使用本软件或其处理结果产生的任何问题及后果，由使用者自行承担，软件提供者在法律允许的范围内不承担责任。',
];

function gate(onDisagree = async () => false) {
  const onAccept = vi.fn(async () => {});
  const view = render(
    <>
      <button type="button">outside</button>
      <DisclaimerSheet open mode="gate" onClose={() => {}} onAccept={onAccept} onDisagree={onDisagree} />
    </>,
  );
  return { onAccept, view };
}

const tab = (shift = false) => fireEvent.keyDown(document.activeElement ?? window, { key: 'Tab', shiftKey: shift });

describe('disclaimer gate', () => {
  it('shows the whole text above the consent box; accept waits for the tick; Escape does nothing', async () => {
    const { onAccept } = gate();
    const text = screen.getByTestId('disclaimer-text').textContent!.replace(/\s*\n\s*/g, '');
    for (const part of FULL_TEXT) expect(text).toContain(part);
    expect(screen.getAllByRole('listitem')).toHaveLength(3);
    const accept = screen.getByRole('button', { name: '同意并开始使用' }) as HTMLButtonElement;
    const box = screen.getByRole('checkbox', { name: '我已阅读并同意上述免责声明' });
    expect(document.activeElement).toBe(box);
    expect(accept.disabled).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByTestId('disclaimer').hidden).toBe(false);
    expect(screen.queryByRole('button', { name: '关闭' })).toBeNull();
    fireEvent.mouseDown(screen.getByTestId('disclaimer'));
    expect(screen.getByTestId('disclaimer').hidden).toBe(false);
    fireEvent.click(box);
    expect(accept.disabled).toBe(false);
    await act(async () => fireEvent.click(accept));
    expect(onAccept).toHaveBeenCalledTimes(1);
  });

  it('Tab cycles the box and the two buttons, skipping the disabled accept until the box is ticked', () => {
    gate();
    const box = screen.getByRole('checkbox');
    const refuse = screen.getByRole('button', { name: '不同意并退出' });
    const accept = screen.getByRole('button', { name: '同意并开始使用' });
    // The browser moves from the box to the next element itself; the trap handles the ends.
    refuse.focus();
    tab();
    expect(document.activeElement).toBe(box);
    tab(true);
    expect(document.activeElement).toBe(refuse);
    fireEvent.click(box);
    accept.focus();
    tab();
    expect(document.activeElement).toBe(box);
    tab(true);
    expect(document.activeElement).toBe(accept);
    screen.getByRole('button', { name: 'outside' }).focus();
    tab();
    expect(document.activeElement).toBe(box);
  });

  it('a refusal that does not leave shows the notice; ticking the box hides it', async () => {
    gate(async () => false);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '不同意并退出' })));
    expect(screen.getByRole('alert').textContent).toBe(
      '您未同意免责声明，无法进入主工作区。桌面客户端将直接退出；浏览器预览模式下请直接关闭当前标签页，或勾选同意后继续使用。',
    );
    fireEvent.click(screen.getByRole('checkbox'));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('view mode shows the same text and closes with ✕, 我已知晓 and Escape', () => {
    const onClose = vi.fn();
    render(<DisclaimerSheet open onClose={onClose} onAccept={async () => {}} onDisagree={async () => true} />);
    expect(screen.getByTestId('disclaimer-text').textContent).toContain('特别提醒');
    expect(screen.queryByRole('checkbox')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    fireEvent.click(screen.getByRole('button', { name: '我已知晓' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});

describe('onboarding tour', () => {
  it('walks the five steps with their full texts; Escape skips', () => {
    const onStep = vi.fn();
    const onComplete = vi.fn();
    const onSkip = vi.fn();
    const onWalk = vi.fn();
    const view = render(
      <OnboardingTour open steps={TOUR_STEPS} step={0} onStep={onStep} onComplete={onComplete} onSkip={onSkip} onOpenWalkthrough={onWalk} />,
    );
    const want = [
      ['导入待脱敏文档', '将 Word、Excel、PDF、Markdown 或纯文本直接拖入此处，也可点击右上角「添加文档」批量导入待处理文件。'],
      ['脱敏规则与离线模型', '按需勾选人名单位、证件联系、金额文号或技术内网规则；点击右侧入口可管理本机离线模型与加速策略，全程离线运行。'],
      ['脱敏预览与逐项核对', '右侧实时展示脱敏结果。点击任意高亮占位符可核对原文，并一键「加入白名单」或「存为词库」，外发前务必人工复核。'],
      ['批量脱敏导出与复制', '勾选文档后点击「批量脱敏导出」可保留原格式批量输出；也可在右侧点击「复制当前份」，自动附带防改写提示发给外部 AI。'],
      ['批量还原与词库管理', '外部 AI 润色完成后切到「批量还原」一键无损还原并拦截残留；在「词库与白名单」中可沉淀单位词库，随时可点右上角「引导」重看。'],
    ];
    want.forEach(([title, desc], i) => {
      view.rerender(
        <OnboardingTour open steps={TOUR_STEPS} step={i} onStep={onStep} onComplete={onComplete} onSkip={onSkip} onOpenWalkthrough={onWalk} />,
      );
      const dialog = screen.getByRole('dialog', { name: `新手引导第 ${i + 1} 步：${title}` });
      expect(dialog.textContent).toContain(desc);
      expect(dialog.textContent).toContain(`${i + 1} / 5`);
      expect(!!screen.queryByRole('button', { name: '上一步' })).toBe(i > 0);
    });
    fireEvent.click(screen.getByRole('button', { name: '完成体验' }));
    fireEvent.click(screen.getByRole('button', { name: '上一步' }));
    fireEvent.click(screen.getByRole('button', { name: '10 秒原理演练' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect([onComplete.mock.calls.length, onStep.mock.calls, onWalk.mock.calls.length, onSkip.mock.calls.length]).toEqual([1, [[3]], 1, 1]);
  });

  it('a missing target centres the card over a dimmed window; a target that appears later gets the spotlight', async () => {
    const view = render(<OnboardingTour open steps={TOUR_STEPS} step={0} onStep={() => {}} onComplete={() => {}} onSkip={() => {}} />);
    expect(screen.queryByTestId('tour-spot')).toBeNull();
    expect(screen.getByRole('dialog').className).toContain('dimmed');
    const target = document.createElement('div');
    target.setAttribute('data-tour', 'import');
    target.getBoundingClientRect = () => ({ left: 20, top: 100, right: 260, bottom: 400, width: 240, height: 300, x: 20, y: 100, toJSON() {} }) as DOMRect;
    document.body.appendChild(target);
    await act(async () => new Promise((r) => setTimeout(r, 80)));
    const spot = screen.getByTestId('tour-spot');
    expect([spot.style.left, spot.style.top, spot.style.width, spot.style.height]).toEqual(['14px', '94px', '252px', '312px']);
    target.remove();
    view.unmount();
  });
});

describe('walkthrough', () => {
  it('plays one step every 2.5 s, reaches step 4 at 7.5 s and stops at 10 s; replay starts over', () => {
    vi.useFakeTimers();
    render(<WalkthroughModal open onClose={() => {}} />);
    const counter = () => screen.getByText(/^\d \/ 4$/).textContent;
    const selected = () => screen.getByRole('tab', { selected: true }).textContent;
    expect([counter(), selected()]).toEqual(['1 / 4', '1. 原文在本地']);
    advance(7499);
    expect(counter()).toBe('3 / 4');
    advance(1);
    expect([counter(), selected()]).toEqual(['4 / 4', '4. 本地单遍还原']);
    expect(screen.getByRole('button', { name: '暂停演示' })).toBeTruthy();
    advance(2500);
    expect(screen.getByRole('button', { name: '重新播放' })).toBeTruthy();
    expect(screen.getByText('本机单遍还原终稿（零残留标记）')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '重新播放' }));
    expect([counter(), screen.getByRole('button', { name: '暂停演示' }).textContent]).toEqual(['1 / 4', '暂停演示']);
  });

  it('tabs and arrows stop the play; the play button pauses and resumes; 完成了解 closes', () => {
    vi.useFakeTimers();
    const onClose = vi.fn();
    render(<WalkthroughModal open onClose={onClose} />);
    fireEvent.click(screen.getByRole('tab', { name: '3. AI 仅见占位符' }));
    expect(screen.getByRole('button', { name: '继续播放' })).toBeTruthy();
    advance(5000);
    expect(screen.getByText('3 / 4')).toBeTruthy();
    expect(screen.getByText('外部 AI 返回的润色稿')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '继续播放' }));
    advance(2500);
    expect(screen.getByText('4 / 4')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '上一步' }));
    fireEvent.click(screen.getByRole('button', { name: '下一步' }));
    fireEvent.click(screen.getByRole('button', { name: '完成了解' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
