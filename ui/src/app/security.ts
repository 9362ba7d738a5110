import type { LayerHitStats, OutboundRequestRecord, SecurityStatus } from '../bridge/types';

export interface LayerShares {
  dict: number;
  regex: number;
  model: number;
  total: number;
}

export function layerShares(c: LayerHitStats): LayerShares {
  const total = c.dictCount + c.regexCount + c.modelCount;
  if (total <= 0) return { dict: 0, regex: 0, model: 0, total: 0 };
  const dict = Math.round((c.dictCount * 100) / total);
  const regex = Math.round((c.regexCount * 100) / total);
  return { dict, regex, model: Math.max(0, 100 - dict - regex), total };
}

export function engineLabel(s: SecurityStatus): string {
  const name = s.activeModelName;
  if (name && name !== '未启用模型') return `${name} · ${s.activeBackend || 'CPU'}`;
  return '未启用模型（仅词库 + 正则）';
}

/** "2025-03-18T21:47:05Z" → "21:47:05". */
export function requestTime(timestamp: string): string {
  if (!timestamp) return '';
  const t = timestamp.indexOf('T');
  return t < 0 ? timestamp : timestamp.slice(t + 1, t + 9);
}

/**
 * The requests the popover lists: always what the back end counted. Strict offline mode only
 * blocks new requests; one made before it was switched on still happened, and a security display
 * must never hide it (the mode shows as its own badge).
 */
export function visibleRequests(s: SecurityStatus): { count: number; list: OutboundRequestRecord[] } {
  return { count: s.outboundRequestCount, list: s.recentOutboundRequests ?? [] };
}

export function emptySecurityStatus(): SecurityStatus {
  return {
    outboundRequestCount: 0,
    recentOutboundRequests: [],
    activeModelName: '',
    activeBackend: '',
    lastRedactDurationMs: null,
    lastLayerCounts: { dictCount: 0, regexCount: 0, modelCount: 0, lowConfidenceCount: 0 },
  };
}
