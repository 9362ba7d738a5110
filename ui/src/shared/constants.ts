// Values every screen shares: category codes, the page's default preferences, the default whitelist,
// the sample dictionary and documents, and the copy of the model catalogue shown until the back
// end's catalogue arrives.
import type { AppSettings, EntityCategory, OfflineModelInfo, RuleConfig } from '../bridge/types';

export const PRODUCT_TITLE = '栖砚文档脱敏专家';
export const APP_VERSION_FALLBACK = '0.3.0';
export const THEME_STORAGE_KEY = 'orvane_theme_mode';

export const CATEGORY_CODES: ReadonlyArray<readonly [EntityCategory, string]> = [
  ['org', '企'],
  ['person', '人'],
  ['project', '项'],
  ['term', '词'],
  ['phone', '号'],
  ['id_card', '证'],
  ['bank_card', '卡'],
  ['credit_code', '码'],
  ['email', '邮'],
  ['address', '址'],
  ['amount', '金'],
  ['doc_no', '文'],
  ['secret', '密'],
  ['ip', '网'],
  ['domain', '域'],
];

export const CODE_OF_CATEGORY: Readonly<Record<EntityCategory, string>> = Object.fromEntries(
  CATEGORY_CODES,
) as Record<EntityCategory, string>;

export const CATEGORY_OF_CODE: ReadonlyMap<string, EntityCategory> = new Map(
  CATEGORY_CODES.map(([cat, code]) => [code, cat]),
);

export const DEFAULT_RULES: RuleConfig = {
  orgPerson: true,
  contact: true,
  amount: true,
  tech: true,
  sharedMapping: true,
  placeholderStyle: 'hex',
  keepAmountUnit: true,
};

export function defaultSettings(): AppSettings {
  return {
    version: 1,
    strictOfflineMode: false,
    customModelSourceUrl: null,
    offlineModelEnabled: true,
    modelSelectMode: 'single',
    enabledModelIds: ['tessfold'],
    computePreference: 'auto',
    autoCheckUpdates: true,
    acceptedDisclaimerVersion: 0,
    onboardingCompleted: false,
    rules: { ...DEFAULT_RULES },
    appendGuardPrompt: true,
    highlightRestored: true,
    autoOpenFolder: true,
    autoAddModelTerms: false,
    themeMode: 'system',
    customExportDir: null,
    scrubOfficeMetadata: true,
    globalShortcutEnabled: true,
    globalShortcut: 'Alt+Shift+R',
    activeProfileId: 'default',
  };
}

export const DEFAULT_WHITELIST: readonly string[] = [
  '国务院',
  '国资委',
  '国家发改委',
  '发改委',
  '财政部',
  '财务部',
  '集团党组',
];

// Every organisation, project and person below is invented.
export const SAMPLE_DICT_RAW = [
  '澜川能源集团有限公司 | 澜川集团 | 澜川能源 => 企',
  '青岚山风电二期项目 | 青岚二期 => 项',
  '衡拓智能装备有限公司 | 衡拓装备 => 企',
  '岳川第七工程局 => 企',
].join('\n');

/** One document of the redaction queue. */
export interface RedactDoc {
  id: string;
  name: string;
  ext: string;
  sourcePath?: string;
  selected: boolean;
  content: string;
  warning?: string;
}

const SAMPLE_DOCS: readonly RedactDoc[] = [
  {
    id: 'd1',
    name: '关于青岚山风电二期项目追加投资的请示.docx',
    ext: 'docx',
    selected: true,
    content: [
      '澜川集团发〔2025〕37号',
      '',
      '关于青岚山风电二期项目追加投资的请示',
      '',
      '集团党组：',
      '根据国家发改委与国资委关于新能源项目投资管理的有关要求，澜川能源集团有限公司拟对青岚山风电二期项目追加投资 4,680 万元，主要用于风机基础加固与升压站扩容。项目施工由岳川第七工程局承担，主要设备由衡拓智能装备有限公司供货。',
      '追加资金拟由集团自有资金解决，已商财务部同意，现报请审议。',
      '',
      '联系人：周明远，手机 13812345678，身份证号 330106198705124510，邮箱 zhoumy@lanchuan-energy.example.cn',
    ].join('\n'),
  },
  {
    id: 'd2',
    name: '供应商合同台账.xlsx',
    ext: 'xlsx',
    selected: true,
    content: [
      '供应商\t统一社会信用代码\t合同金额\t联系人\t联系方式',
      '衡拓智能装备有限公司\t91330100MA2H7K5Q3J\t1,250.00 万元\t宋佳怡\t13987654321',
      '岳川第七工程局\t91420100MA4K8T2L65\t3,430.50 万元\t韩立军\thanlj@yuechuan7.example.com',
      '开户行：澜川能源集团有限公司结算户，银行卡号 6222021001234567896',
    ].join('\n'),
  },
  {
    id: 'd3',
    name: '系统故障排查日志.txt',
    ext: 'txt',
    selected: true,
    content: [
      '2025-03-18 21:47:05 值班工程师 林浩然 接到告警：青岚二期监控平台接口超时。',
      '排查发现应用服务器 10.20.31.45 到数据库 192.168.8.23 的连接池耗尽，主机 scada-db01.lanchuan.internal 负载过高。',
      '临时处置：重启连接池，并轮换接口密钥 sk-7f3a9c2e5b1d4e60。',
    ].join('\n'),
  },
  {
    id: 'd4',
    name: '季度经营分析会议纪要.docx',
    ext: 'docx',
    selected: false,
    content: [
      '【内部资料 注意保管】',
      '',
      '季度经营分析会议纪要',
      '',
      '本纪要涉及工作秘密，仅限参会人员阅知。会议传达了国务院和财政部关于国有企业降本增效的部署，澜川集团王总经理要求各单位对标青岚二期项目的成本管控经验，压实预算执行责任。',
    ].join('\n'),
  },
];

/** Fresh copies, so that edits in the queue never reach the shared originals. */
export function sampleDocs(): RedactDoc[] {
  return SAMPLE_DOCS.map((d) => ({ ...d }));
}

const MODEL_ROW_BLANKS = {
  localPath: null,
  installOrigin: null,
  verificationStatus: null,
  installedAt: null,
  engineNote: null,
  expectedSha256: null,
  expectedBytes: null,
} as const;

/** The page's copy of the built-in catalogue; the back end's catalogue replaces it when it arrives. */
export function catalogueCopy(): OfflineModelInfo[] {
  return [
    {
      ...MODEL_ROW_BLANKS,
      id: 'tessfold',
      name: '内置启发式基线',
      size: '0 MB',
      ramMb: 0,
      runtime: '本地启发式规则 · 即开即用',
      badge: '默认内置',
      badgeRec: false,
      desc: '随软件内置的零体积上下文规则补漏器，无需下载即可提供基础中文人名与称谓识别。',
      installed: true,
      enabled: true,
      installOrigin: 'builtin',
      verificationStatus: 'builtin',
      downloadAvailable: false,
      artifactFilename: 'builtin-heuristic-baseline',
      engineReady: true,
    },
    {
      ...MODEL_ROW_BLANKS,
      id: 'uie',
      name: '中文 RoBERTa-CLUENER NER (INT8)',
      size: '98 MB',
      ramMb: 260,
      runtime: 'ONNX INT8 · GPU/CPU',
      badge: '中文机构推荐',
      badgeRec: true,
      desc: '标准中文命名实体识别模型包（CLUENER2020 INT8），擅长识别人名、公司、组织机构、政府部门与地址。',
      installed: false,
      enabled: false,
      downloadAvailable: true,
      artifactFilename: 'model.int8.onnx',
      expectedBytes: 102899812,
      engineReady: true,
    },
    {
      ...MODEL_ROW_BLANKS,
      id: 'aiguard',
      name: '浙大 AIguard-0.6B-PII-Chinese',
      size: '420 MB',
      ramMb: 680,
      runtime: 'GGUF Q4 · GPU/CPU',
      badge: '中文证件/地址',
      badgeRec: false,
      desc: '专为中文隐私保护微调，覆盖 21 类国内证件号与详细地址。',
      installed: false,
      enabled: false,
      downloadAvailable: false,
      artifactFilename: 'aiguard-0.6b-pii-q4.gguf',
      engineReady: false,
      engineNote: 'GGUF 引擎即将支持，当前可预先导入管理',
    },
    {
      ...MODEL_ROW_BLANKS,
      id: 'lfm25',
      name: '多语言 BERT-NER (INT8)',
      size: '173 MB',
      ramMb: 420,
      runtime: 'ONNX INT8 · GPU/CPU',
      badge: '中英多语言',
      badgeRec: false,
      desc: '多语言命名实体识别模型包（mBERT-NER INT8），支持中英混排文档中的人名、机构与地点识别。',
      installed: false,
      enabled: false,
      downloadAvailable: true,
      artifactFilename: 'model_quantized.onnx',
      expectedBytes: 181371912,
      engineReady: true,
    },
  ];
}
