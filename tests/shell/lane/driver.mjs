// WebDriver steps the lane files share: find an element, click it, type into it, and wait for a
// condition that the page reaches in its own time.
import { setTimeout as sleep } from 'node:timers/promises';

export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export function driver({ wd, S, run }) {
  const findBy = async (using, value) => (await wd('POST', `${S}/element`, { using, value }))[ELEMENT];
  return {
    find: (css) => findBy('css selector', css),
    findXpath: (xpath) => findBy('xpath', xpath),
    findText: (tag, text) => findBy('xpath', `//${tag}[normalize-space(.)='${text}']`),
    click: async (id) => wd('POST', `${S}/element/${id}/click`, {}),
    type: async (id, text) => wd('POST', `${S}/element/${id}/value`, { text }),
    present: async (css) => (await run(`return !!document.querySelector(arguments[0])`, [css])) === true,
    waitFor: async (fn, ms = 5000) => {
      for (let t = 0; t < ms; t += 100) {
        if (await fn()) return true;
        await sleep(100);
      }
      return false;
    },
  };
}
