// Input-to-preview latency of single keystrokes: each letter is typed through WebDriver at the end
// of a text box, and the page times its input event to the mutation that shows the typed letters at
// the end of a preview element.
import { setTimeout as sleep } from 'node:timers/promises';

/** Median, 90th percentile and slowest of `keys` typed one at a time; null when one never shows. */
export async function timeKeystrokes({ wd, S, run, element, input, preview, keys, timeoutMs = 10000 }) {
  const arm = `
    window.__lat = undefined;
    const ta = document.querySelector(arguments[0]);
    const target = document.querySelector(arguments[1]);
    ta.addEventListener('input', () => {
      const t0 = performance.now();
      const tail = ta.value.match(/[a-z]+$/)[0];
      const seen = () => target.lastChild && target.lastChild.textContent.endsWith(tail);
      const mo = new MutationObserver(() => { if (seen()) { mo.disconnect(); window.__lat = performance.now() - t0; } });
      mo.observe(target, { childList: true, characterData: true, subtree: true });
    }, { once: true, capture: true });
    return null;`;
  const latencies = [];
  for (const key of keys) {
    await run(arm, [input, preview]);
    await wd('POST', `${S}/element/${element}/value`, { text: key });
    let shown = false;
    for (let t = 0; t < timeoutMs && !shown; t += 50) {
      shown = await run('return window.__lat !== undefined');
      if (!shown) await sleep(50);
    }
    if (!shown) return null;
    latencies.push(await run('return window.__lat'));
  }
  const sorted = [...latencies].sort((a, b) => a - b);
  return {
    keystrokes: latencies.length,
    medianMs: Math.round(sorted[Math.floor(sorted.length / 2)]),
    p90Ms: Math.round(sorted[Math.floor(sorted.length * 0.9)]),
    maxMs: Math.round(sorted[sorted.length - 1]),
  };
}
