// Development scaffolding only (loaded by `vite` dev builds when the page runs in an ordinary
// browser): answers the start-up requests and keeps the preferences in the browser. It redacts
// nothing; the production build does not contain this module.
import type { Transport } from '../bridge/transport';
import { catalogueCopy, defaultSettings } from '../shared/constants';
import { T } from '../shared/texts';

const SETTINGS_KEY = 'orvane_dev_settings';

function loadSettings() {
  try {
    const raw = localStorage.getItem(SETTINGS_KEY);
    if (raw) return JSON.parse(raw);
  } catch {
    // fall through to the defaults
  }
  return defaultSettings();
}

export const imitationTransport: Transport = async (cmd, args) => {
  switch (cmd) {
    case 'cmd_get_settings':
      return loadSettings();
    case 'cmd_save_settings':
      localStorage.setItem(SETTINGS_KEY, JSON.stringify(args.settings));
      return null;
    case 'cmd_list_models':
      return catalogueCopy();
    case 'cmd_load_dictionary_profile':
      return { exists: false, version: 1, dictRaw: '', whitelist: [] };
    case 'cmd_get_app_version':
      return '0.3.0';
    case 'cmd_get_update_status':
      return { kind: 'idle' };
    case 'cmd_check_for_update':
      return { kind: 'up_to_date' };
    case 'cmd_get_export_dir_info':
      return { defaultDir: T.defaultExportDir, effectiveDir: T.defaultExportDir, isCustom: false };
    case 'cmd_list_profiles':
      return [];
    case 'cmd_get_profile':
      throw `未找到词库包：${String(args.profileId)}`;
    case 'cmd_get_security_status':
      return {
        outboundRequestCount: 0,
        recentOutboundRequests: [],
        activeModelName: '',
        activeBackend: '',
        lastRedactDurationMs: null,
        lastLayerCounts: { dictCount: 0, regexCount: 0, modelCount: 0, lowConfidenceCount: 0 },
      };
    case 'cmd_get_hardware_info':
      return {
        os: 'linux',
        arch: 'x86_64',
        gpuAvailable: false,
        gpuName: null,
        computePreference: args.computePreference ?? 'auto',
        onnxProviderChain: ['cpu'],
        ggufProviderChain: ['cpu'],
        activeSummary: 'CPU',
      };
    case 'dialog_open':
      return null;
    default:
      throw `开发预览模式不提供 ${cmd}`;
  }
};
