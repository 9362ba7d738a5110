// The building blocks of the settings tabs: a titled row with its control, a switch and a radio group.
import type { ReactNode } from 'react';

export function SettingRow({ title, text, children, testId }: { title: ReactNode; text: ReactNode; children?: ReactNode; testId?: string }) {
  return (
    <div className="settings-row">
      <div className="settings-row-text">
        <div className="settings-row-title">{title}</div>
        <div className="caption" data-testid={testId}>
          {text}
        </div>
      </div>
      {children}
    </div>
  );
}

export function Switch({
  label,
  checked,
  onChange,
  disabled,
  testId,
}: {
  label: string;
  checked: boolean;
  onChange?: (on: boolean) => void;
  disabled?: boolean;
  testId?: string;
}) {
  return (
    <input
      type="checkbox"
      className="switch"
      aria-label={label}
      data-testid={testId}
      checked={checked}
      disabled={disabled}
      readOnly={!onChange}
      onChange={(e) => onChange?.(e.target.checked)}
    />
  );
}

export function Radios<T extends string>({
  label,
  name,
  value,
  options,
  onChange,
}: {
  label: string;
  name: string;
  value: T;
  options: ReadonlyArray<readonly [T, string]>;
  onChange: (value: T) => void;
}) {
  return (
    <div className="radio-group" role="radiogroup" aria-label={label}>
      {options.map(([v, text]) => (
        <label key={v}>
          <input type="radio" name={name} checked={value === v} onChange={() => onChange(v)} />
          {text}
        </label>
      ))}
    </div>
  );
}
