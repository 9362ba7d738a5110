// The mapping-file password: to save the session's table (export) or to open a file (import).
import { useEffect, useRef, useState } from 'react';
import { Sheet } from '../ui/sheet';
import { ET } from './export_texts';
import '../styles/export.css';

export type PassphraseMode = 'export' | 'import';

export interface PassphraseSheetProps {
  open: boolean;
  mode: PassphraseMode;
  onClose: () => void;
  onConfirm: (password: string) => void;
}

export function PassphraseSheet({ open, mode, onClose, onConfirm }: PassphraseSheetProps) {
  const [password, setPassword] = useState('');
  const field = useRef<HTMLInputElement>(null);
  // Every opening and every change of mode starts with an empty field that has the focus.
  useEffect(() => {
    setPassword('');
    if (open) field.current?.focus();
  }, [open, mode]);
  const trimmed = password.trim();
  const submit = () => {
    if (trimmed) onConfirm(trimmed);
  };

  return (
    <Sheet
      open={open}
      title={ET.passTitle[mode]}
      onClose={onClose}
      width={400}
      testId="passphrase-sheet"
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            {ET.cancel}
          </button>
          <button type="button" className="btn btn-primary" disabled={!trimmed} onClick={submit}>
            {ET.passConfirm[mode]}
          </button>
        </>
      }
    >
      <p className="ex-pass-text">{ET.passText[mode]}</p>
      <input
        ref={field}
        type="password"
        className="ex-password"
        aria-label="还原钥匙口令"
        autoComplete={mode === 'export' ? 'new-password' : 'current-password'}
        placeholder={ET.passPlaceholder[mode]}
        value={password}
        onChange={(e) => setPassword(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            submit();
          }
        }}
      />
    </Sheet>
  );
}
