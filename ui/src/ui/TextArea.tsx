// A text area that shows `value` without React writing it back on every keystroke. React keeps a
// text area's default value (its text child) equal to its `value` or `defaultValue` prop, and
// WebKit answers a new text child of a text area that was typed in by setting its whole text
// again: a 20,000-character document was laid out anew on every key, and the typed character
// waited for it. Here the box owns its text while the user types; its default value is the text
// it was first shown with, and `value` is written into it only when it says something else
// (another document, an undo, the clipboard's text).
import { useLayoutEffect, useRef, type TextareaHTMLAttributes } from 'react';
import { mark } from '../bridge/perf_marks';

export interface TextAreaProps extends Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, 'value' | 'defaultValue' | 'onChange'> {
  value: string;
  onChange: (text: string) => void;
}

export function TextArea({ value, onChange, ...rest }: TextAreaProps) {
  const box = useRef<HTMLTextAreaElement>(null);
  // Fixed at the first render: a changing default value would be written into the box by React.
  const initial = useRef(value).current;
  useLayoutEffect(() => {
    const el = box.current;
    if (el && el.value !== value) el.value = value;
  }, [value]);
  return (
    <textarea
      ref={box}
      defaultValue={initial}
      onChange={(e) => {
        mark('input');
        onChange(e.target.value);
        mark('input-done');
      }}
      {...rest}
    />
  );
}
