// The root as a test renders it: the shell's start-up answers, a returning user's preferences and a
// render that waits until the preferences have loaded.
import { render } from '@testing-library/react';
import { expect, vi } from 'vitest';
import { AppRoot } from '../src/app/AppRoot';

export { rootAnswers as answers } from './root_answers';

export const RETURNING = { acceptedDisclaimerVersion: 1, onboardingCompleted: true };

export async function renderLoaded() {
  const view = render(<AppRoot />);
  await vi.waitFor(() => expect(view.container.querySelector('[data-loaded="true"]')).not.toBeNull());
  return view;
}
