// The class of a workspace's drop zone: large while its list is empty, marked while a file is
// dragged over the window. The redact queue and the restore list share its look.
export function dropZoneClass(empty: boolean, dragging: boolean): string {
  return ['drop-zone', empty ? 'large' : '', dragging ? 'dragging' : ''].filter(Boolean).join(' ');
}
