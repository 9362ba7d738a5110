// The text area that owns its text while the user types: what it is given from outside shows, every
// edit reaches the handler (also one back to a text the box held before), and React never writes
// the typed text back into the box's text child, which would make WebKit set the whole text again.
import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { TextArea } from '../src/ui/TextArea';

function Box({ onChange }: { onChange: (t: string) => void }) {
  const [value, setValue] = useState('');
  return (
    <>
      <button type="button" onClick={() => setValue('剪贴板的文字')}>
        fill
      </button>
      <TextArea
        aria-label="box"
        value={value}
        onChange={(t) => {
          onChange(t);
          setValue(t);
        }}
      />
    </>
  );
}

describe('text area', () => {
  it('shows a value given from outside, reports every edit, and keeps its text child as first shown', () => {
    const seen = vi.fn();
    render(<Box onChange={seen} />);
    const box = screen.getByLabelText('box') as HTMLTextAreaElement;
    fireEvent.click(screen.getByText('fill'));
    expect(box.value).toBe('剪贴板的文字');
    fireEvent.change(box, { target: { value: '' } });
    expect(seen).toHaveBeenLastCalledWith('');
    fireEvent.change(box, { target: { value: '自己输入' } });
    expect(seen).toHaveBeenLastCalledWith('自己输入');
    expect(box.value).toBe('自己输入');
    expect(box.defaultValue).toBe('');
  });
});
