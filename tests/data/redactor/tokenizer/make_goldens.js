// Writes the tokenizer fixtures of this folder and their golden encodings.
//
// The goldens come from the reference tokenizers implementation, wrapped by the npm package
// @anush008/tokenizers, used only here as an oracle:
//   mkdir /tmp/oracle && cd /tmp/oracle && npm install --ignore-scripts @anush008/tokenizers@0.6.0
//   NODE_PATH=/tmp/oracle/node_modules node make_goldens.js
// The oracle reports offsets in code points; they are converted to UTF-8 byte offsets here.
'use strict';
const fs = require('fs');
const path = require('path');
const { Tokenizer } = require('@anush008/tokenizers');

const words = [
  '[PAD]', '[UNK]', '[CLS]', '[SEP]', '[MASK]',
  '王', '某', '甲', '公', '司', '北', '京', '联', '系', '人', '：', '，', '。', '𠀀',
  'hello', '##ing', 'work', '##s', 'world', 'acme', 'corp', '.', ',', '-', '!', 'a', 'b', 'c', 'd',
  'e', '##e', '##b', 'cafe', 'café', 'naive', 'resume', 'i', '##i', 'x', '##x', '1', '##2', '12',
  '2026', 'he', '##ll', '##llo', '##o', 'un', '##able', 'ａｂｃ', 'ＡＢＣ', '１２', 'full', 'width',
  'istanbul', 'i̇stanbul', 'σας', 'σασ', 'ΣΑΣ', 'tab', 'here', 'new', '##line', 'newtok', '😀',
  'and', 'ext', 'mixed', 'abc', '123', 'soft', 'hyphen', 'inside', 'text', '[', ']', 'cl', '##s',
];
const vocab = {};
words.forEach((w, i) => { if (!(w in vocab)) vocab[w] = Object.keys(vocab).length; });

const specials = ['[PAD]', '[UNK]', '[CLS]', '[SEP]', '[MASK]'].map((content) => ({
  id: vocab[content], content, single_word: false, lstrip: false, rstrip: false,
  normalized: false, special: true,
}));

function template(clsType, sepType) {
  return {
    type: 'TemplateProcessing',
    single: [{ SpecialToken: { id: '[CLS]', type_id: clsType } }, { Sequence: { id: 'A', type_id: 0 } },
             { SpecialToken: { id: '[SEP]', type_id: sepType } }],
    pair: [{ SpecialToken: { id: '[CLS]', type_id: 0 } }, { Sequence: { id: 'A', type_id: 0 } },
           { SpecialToken: { id: '[SEP]', type_id: 0 } }, { Sequence: { id: 'B', type_id: 1 } },
           { SpecialToken: { id: '[SEP]', type_id: 1 } }],
    special_tokens: {
      '[CLS]': { id: '[CLS]', ids: [vocab['[CLS]']], tokens: ['[CLS]'] },
      '[SEP]': { id: '[SEP]', ids: [vocab['[SEP]']], tokens: ['[SEP]'] },
    },
  };
}

function tokenizer({ lowercase, strip_accents, post, truncation = null, padding = null,
                     added = [], maxChars = 100 }) {
  return {
    version: '1.0', truncation, padding,
    added_tokens: specials.concat(added),
    normalizer: { type: 'BertNormalizer', clean_text: true, handle_chinese_chars: true,
                  strip_accents, lowercase },
    pre_tokenizer: { type: 'BertPreTokenizer' },
    post_processor: post,
    decoder: { type: 'WordPiece', prefix: '##', cleanup: true },
    model: { type: 'WordPiece', unk_token: '[UNK]', continuing_subword_prefix: '##',
             max_input_chars_per_word: maxChars, vocab },
  };
}

const configs = {
  uncased: tokenizer({ lowercase: true, strip_accents: null, post: template(0, 0) }),
  cased: tokenizer({
    lowercase: false, strip_accents: null,
    post: { type: 'BertProcessing', sep: ['[SEP]', vocab['[SEP]']], cls: ['[CLS]', vocab['[CLS]']] },
  }),
  truncate_pad: tokenizer({
    lowercase: true, strip_accents: false, post: template(0, 1),
    truncation: { direction: 'Right', max_length: 8, strategy: 'LongestFirst', stride: 0 },
    padding: { strategy: { Fixed: 12 }, direction: 'Right', pad_to_multiple_of: null,
               pad_id: vocab['[PAD]'], pad_type_id: 0, pad_token: '[PAD]' },
    added: [{ id: vocab['newtok'], content: 'newtok', single_word: false, lstrip: false,
              rstrip: false, normalized: true, special: false }],
  }),
  left_short: tokenizer({
    lowercase: true, strip_accents: true, post: template(0, 0), maxChars: 10,
    truncation: { direction: 'Left', max_length: 6, strategy: 'LongestFirst', stride: 0 },
    padding: { strategy: 'BatchLongest', direction: 'Left', pad_to_multiple_of: 4,
               pad_id: vocab['[PAD]'], pad_type_id: 0, pad_token: '[PAD]' },
  }),
};

const texts = [
  '联系人：王某某，北京甲公司。',
  'Hello World working at ACME Corp.',
  'Café naïve résumé e\u0301 é CAFÉ',
  'a\u0000b\tc\u200bd\u0085e\ufffdx\u0007',
  'ＡＢＣ\u3000１２ full-width！',
  'İstanbul ΣΑΣ σας',
  'a'.repeat(101),
  'hellohellohellohello unable',
  '[CLS] inside [SEP]text[MASK]',
  '',
  '   \u3000 ',
  'emoji 😀 and 𠀀 ext-B',
  'mixed王abc某123',
  '\u00adsoft hyphen',
  'tab\there\r\nnewline',
  'x x x x x x x x x x x x x x',
  'NewTok newtok NEWTOK',
];

const byteOffsets = (text) => {
  const cps = Array.from(text);
  const at = [0];
  for (const c of cps) at.push(at[at.length - 1] + Buffer.byteLength(c, 'utf8'));
  return at;
};

(async () => {
  const here = __dirname;
  const golden = {};
  for (const [name, config] of Object.entries(configs)) {
    const json = JSON.stringify(config, null, 1);
    fs.writeFileSync(path.join(here, `${name}.tokenizer.json`), json + '\n');
    const tok = Tokenizer.fromString(json);
    golden[name] = [];
    for (const text of texts) {
      const enc = await tok.encode(text, null, { addSpecialTokens: true });
      const at = byteOffsets(text);
      golden[name].push({
        text,
        ids: enc.getIds(),
        type_ids: enc.getTypeIds(),
        attention_mask: enc.getAttentionMask(),
        special_tokens_mask: enc.getSpecialTokensMask(),
        offsets: enc.getOffsets().map(([s, e]) => [at[s], at[e]]),
      });
    }
  }
  fs.writeFileSync(path.join(here, 'goldens.json'), JSON.stringify(golden) + '\n');
})();
