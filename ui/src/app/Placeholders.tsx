// Stand-ins for the workspaces and sheets that are still being built. Each shows only its title
// (no invented data) and is wired to the root's open/close state, so the root's flows work end to end.
import { Sheet } from '../ui/sheet';

export function WorkspacePlaceholder({ title, caption }: { title: string; caption?: string }) {
  return (
    <section className="workspace-placeholder" aria-label={title}>
      <h2>{title}</h2>
      {caption && <p className="caption">{caption}</p>}
    </section>
  );
}

export function SheetPlaceholder({ open, title, onClose }: { open: boolean; title: string; onClose: () => void }) {
  return <Sheet open={open} title={title} onClose={onClose} testId={`sheet-${title}`} />;
}
