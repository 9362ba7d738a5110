// Stand-ins for the workspaces and sheets that are still being built. Each shows only its title
// (no invented data) and is wired to the root's open/close state, so the root's flows work end to end.
import { Sheet } from '../ui/sheet';

export function SheetPlaceholder({ open, title, onClose }: { open: boolean; title: string; onClose: () => void }) {
  return <Sheet open={open} title={title} onClose={onClose} testId={`sheet-${title}`} />;
}
