// The shell's answers for a whole-page test: every start-up request answered, preferences laid over
// the defaults, and any command added or replaced by `extra`.
import { catalogueCopy, defaultSettings } from '../src/shared/constants';

export const EMPTY_SECURITY = {
  outboundRequestCount: 0,
  recentOutboundRequests: [],
  activeModelName: '',
  activeBackend: '',
  lastRedactDurationMs: null,
  lastLayerCounts: { dictCount: 0, regexCount: 0, modelCount: 0, lowConfidenceCount: 0 },
};

export function rootAnswers(settings: Record<string, unknown> = {}, extra: Record<string, unknown> = {}) {
  return {
    cmd_get_settings: { ...defaultSettings(), ...settings },
    cmd_list_models: catalogueCopy(),
    cmd_load_dictionary_profile: { exists: false, version: 1, dictRaw: '', whitelist: [] },
    cmd_get_app_version: '0.3.0',
    cmd_get_update_status: { kind: 'idle' },
    cmd_get_export_dir_info: { defaultDir: '/d', effectiveDir: '/d', isCustom: false },
    cmd_list_profiles: [],
    cmd_get_security_status: EMPTY_SECURITY,
    cmd_get_hardware_info: {},
    cmd_get_profile: { version: 1, id: 'default', name: '通用', dictRaw: '', whitelist: [], updatedAt: '' },
    cmd_save_settings: null,
    cmd_check_for_update: { kind: 'checking' },
    ...extra,
  };
}
