import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './app/AppRoot';
import { FatalScreen } from './app/FatalScreen';
import { hasBridge, setTransport } from './bridge/transport';
import './styles/tokens.css';
import './styles/base.css';
import './styles/app.css';

const root = createRoot(document.getElementById('root') as HTMLElement);

async function boot() {
  if (!hasBridge()) {
    // A page without the shell must never pretend to redact: the imitation exists only in
    // development builds, and the shipped page stops with a clear error instead.
    if (import.meta.env.DEV) {
      const { imitationTransport } = await import('./dev/imitation');
      setTransport(imitationTransport);
    } else {
      root.render(<FatalScreen />);
      return;
    }
  }
  root.render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}

void boot();
