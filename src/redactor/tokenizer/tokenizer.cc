/*
 * Builds a tokenizer from its JSON description and turns text into ids with byte ranges. The
 * loaders run in a fixed order over one Impl, because added tokens need the normalizer's options
 * and the vocabulary. Encoding works in stages: added tokens are cut out of the raw text, the gaps
 * are normalized, added tokens are cut out of the normalized characters, and what remains is split
 * into words for the WordPiece model. The stages append to one piece list in text order, which
 * encode then truncates, frames with template tokens and pads. Encoding only reads Impl; its
 * scratch buffers are per thread.
 */
#include "redactor/tokenizer/tokenizer.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "redactor/tokenizer/bert_normalizer.h"
#include "redactor/tokenizer/wordpiece.h"

namespace qr {

using nlohmann::json;

// A token matched literally, ahead of the model. The list of Impl that holds it decides whether
// content or norm_cps is compared.
struct AddedToken {
  std::string content;             // as written in the file
  std::vector<char32_t> norm_cps;  // content after normalization (normalized tokens only)
  int64_t id = 0;
  // The match also takes in the white space directly before it; rstrip does the same for the white
  // space after it.
  bool lstrip = false;
  bool rstrip = false;
  // A match is refused when the character on either side is a letter, a digit or an underscore.
  bool single_word = false;
};

struct SpecialId {
  int64_t id;
  int64_t type_id;
};

// The loaders fill this once and encode reads it through a const reference. The defaults stand for
// an absent component, except that a missing normalizer or pre-tokenizer is switched off.
struct Tokenizer::Impl {
  BertNormalizerOptions normalizer;
  bool bert_pre_tokenizer = true;
  WordPiece model;
  std::vector<AddedToken> raw_added;   // matched on the input text, longest first
  std::vector<AddedToken> norm_added;  // matched on the normalized text, longest first
  std::vector<SpecialId> prefix;       // template tokens before the sequence
  std::vector<SpecialId> suffix;       // and after it
  int64_t sequence_type_id = 0;
  // Counts the template tokens as well as the text's own; empty means no limit. Padding is applied
  // afterwards and may go beyond it.
  std::optional<std::size_t> truncate_to;
  bool truncate_left = false;
  bool pad = false;
  // A minimum length: a longer encoding is not cut down to it.
  std::optional<std::size_t> pad_fixed;
  // Zero means the length is not rounded up.
  std::size_t pad_multiple = 0;
  bool pad_left = false;
  int64_t pad_id = 0;
  int64_t pad_type_id = 0;
};

namespace {

using Impl = Tokenizer::Impl;

// --- loading -------------------------------------------------------------------------------

Result<std::string> type_of(const json& node, std::string_view what) {
  // Checked before reading, so that a malformed component gives an error that names it instead of
  // a JSON exception.
  if (!node.is_object() || !node.contains("type") || !node["type"].is_string()) {
    return Err(message("{} 缺少 type 字段", what));
  }
  return node["type"].get<std::string>();
}

// A missing key and a value that is not a boolean, null included, both give the fallback, so a
// flag cannot make loading fail.
bool flag(const json& node, const char* key, bool fallback) {
  auto it = node.find(key);
  return (it != node.end() && it->is_boolean()) ? it->get<bool>() : fallback;
}

Status load_normalizer(const json& node, Impl& t) {
  if (node.is_null()) {
    t.normalizer.enabled = false;
    return Ok();
  }
  auto type = type_of(node, "normalizer");
  if (!type) return Err(type.error());
  if (*type != "BertNormalizer") return Err(message("不支持的规范化器类型：{}", *type));
  auto& n = t.normalizer;
  n.clean_text = flag(node, "clean_text", true);
  n.handle_chinese_chars = flag(node, "handle_chinese_chars", true);
  n.lowercase = flag(node, "lowercase", true);
  // Read after lowercase, whose value is the fallback: with lowercase false and no strip_accents,
  // accents are kept.
  n.strip_accents = flag(node, "strip_accents", n.lowercase);
  return Ok();
}

// With a null pre-tokenizer, model_range hands each stretch of text to the model as a single word,
// spaces included.
Status load_pre_tokenizer(const json& node, Impl& t) {
  if (node.is_null()) {
    t.bert_pre_tokenizer = false;
    return Ok();
  }
  auto type = type_of(node, "pre_tokenizer");
  if (!type) return Err(type.error());
  if (*type != "BertPreTokenizer") return Err(message("不支持的预分词器类型：{}", *type));
  return Ok();
}

Status load_model(const json& node, Impl& t) {
  auto type = type_of(node, "model");
  if (!type) return Err(type.error());
  if (*type != "WordPiece") return Err(message("不支持的分词模型类型：{}", *type));
  auto vocab = node.find("vocab");
  if (vocab == node.end() || !vocab->is_object() || vocab->empty()) {
    return Err("WordPiece 词表缺失或为空");
  }
  auto& m = t.model;
  m.vocab.reserve(vocab->size());
  for (const auto& [token, id] : vocab->items()) {
    if (!id.is_number_integer()) return Err(message("词表项 \"{}\" 的编号不是整数", token));
    m.vocab.emplace(token, id.get<int64_t>());
    // Measured on the keys as written, so "##ing" counts five bytes. The match search therefore
    // has to add the prefix length before comparing with this bound.
    m.max_key_bytes = std::max(m.max_key_bytes, token.size());
  }
  const std::string unk = node.value("unk_token", std::string("[UNK]"));
  auto unk_it = m.vocab.find(unk);
  // The unknown token must exist, because tokenize falls back to its id for every word it cannot
  // build.
  if (unk_it == m.vocab.end()) return Err(message("词表中缺少未知词标记 {}", unk));
  m.unk_id = unk_it->second;
  // Needs the complete vocabulary, as it copies the one-character entries out of it.
  m.index_single_chars();
  if (auto p = node.find("continuing_subword_prefix"); p != node.end() && p->is_string()) {
    m.prefix = p->get<std::string>();
  }
  // A negative or non-integer limit is ignored and the default stays.
  if (auto p = node.find("max_input_chars_per_word"); p != node.end() && p->is_number_unsigned()) {
    m.max_input_chars_per_word = p->get<std::size_t>();
  }
  return Ok();
}

// Must run after load_normalizer and load_model: it normalizes contents with the loaded options
// and looks ids up in the vocabulary.
Status load_added_tokens(const json& node, Impl& t) {
  if (node.is_null()) return Ok();
  if (!node.is_array()) return Err("added_tokens 不是数组");
  for (const auto& entry : node) {
    if (!entry.is_object() || !entry.contains("content") || !entry["content"].is_string() ||
        !entry.contains("id") || !entry["id"].is_number_integer()) {
      return Err("added_tokens 项缺少 content 或 id");
    }
    AddedToken tok;
    tok.content = entry["content"].get<std::string>();
    tok.id = entry["id"].get<int64_t>();
    tok.lstrip = flag(entry, "lstrip", false);
    tok.rstrip = flag(entry, "rstrip", false);
    tok.single_word = flag(entry, "single_word", false);
    // An empty token would match at every position without moving the scan in content_pieces
    // forward.
    if (tok.content.empty()) continue;
    // The vocabulary's id wins over the listed one, as in the reference implementation.
    if (auto it = t.model.vocab.find(tok.content); it != t.model.vocab.end()) tok.id = it->second;
    // Without an explicit "normalized", special tokens are matched on the raw text and the others
    // on the normalized text.
    const bool normalized = flag(entry, "normalized", !flag(entry, "special", false));
    if (normalized) {
      std::vector<NormChar> chars;
      // The token goes through the same options as the text, so both sides compare alike: with
      // lower-casing on, "Foo" is kept as "foo" and also matches "FOO" in the input.
      bert_normalize(t.normalizer, tok.content, 0, chars);
      for (const auto& c : chars) tok.norm_cps.push_back(c.cp);
      // A token that normalizes to nothing would have length zero and stall the scan in
      // split_normalized.
      if (tok.norm_cps.empty()) continue;
      t.norm_added.push_back(std::move(tok));
    } else {
      t.raw_added.push_back(std::move(tok));
    }
  }
  // Longest first lets the scans stop at their first hit and still get the longest match. The
  // stable sort keeps file order between tokens of equal length.
  std::stable_sort(t.raw_added.begin(), t.raw_added.end(), [](const auto& a, const auto& b) {
    return a.content.size() > b.content.size();
  });
  // Length is counted in characters here, since that is the unit split_normalized compares.
  std::stable_sort(t.norm_added.begin(), t.norm_added.end(), [](const auto& a, const auto& b) {
    return a.norm_cps.size() > b.norm_cps.size();
  });
  return Ok();
}

// Fills prefix and suffix. Only the template for a single sequence is read.
Status load_post_processor(const json& node, Impl& t) {
  if (node.is_null()) return Ok();
  auto type = type_of(node, "post_processor");
  if (!type) return Err(type.error());
  if (*type == "BertProcessing") {
    // value() returns a copy, which the const reference keeps alive to the end of the block. A
    // missing key gives null and fails the check below.
    const auto& cls = node.value("cls", json());
    const auto& sep = node.value("sep", json());
    if (!cls.is_array() || cls.size() != 2 || !cls[1].is_number_integer() || !sep.is_array() ||
        sep.size() != 2 || !sep[1].is_number_integer()) {
      return Err("BertProcessing 缺少 cls 或 sep");
    }
    t.prefix.push_back({cls[1].get<int64_t>(), 0});
    t.suffix.push_back({sep[1].get<int64_t>(), 0});
    return Ok();
  }
  if (*type != "TemplateProcessing") return Err(message("不支持的后处理器类型：{}", *type));
  const auto single = node.find("single");
  const auto specials = node.find("special_tokens");
  if (single == node.end() || !single->is_array())
    return Err("TemplateProcessing 缺少 single 模板");
  // Also chooses the side: special tokens met before the sequence go to the prefix, later ones to
  // the suffix.
  bool seen_sequence = false;
  for (const auto& item : *single) {
    if (item.contains("Sequence")) {
      if (seen_sequence) return Err("TemplateProcessing 的 single 模板含有多个序列");
      seen_sequence = true;
      t.sequence_type_id = item["Sequence"].value("type_id", int64_t{0});
      continue;
    }
    if (!item.contains("SpecialToken")) return Err("TemplateProcessing 模板项无法识别");
    const auto& st = item["SpecialToken"];
    const std::string name = st.value("id", std::string());
    const int64_t type_id = st.value("type_id", int64_t{0});
    if (specials == node.end() || !specials->contains(name) || !(*specials)[name].contains("ids") ||
        !(*specials)[name]["ids"].is_array()) {
      return Err(message("TemplateProcessing 缺少特殊标记 {} 的定义", name));
    }
    // One special token may stand for several ids; they are added in order and share the type id
    // of the template item.
    for (const auto& id : (*specials)[name]["ids"]) {
      if (!id.is_number_integer()) return Err(message("特殊标记 {} 的编号不是整数", name));
      (seen_sequence ? t.suffix : t.prefix).push_back({id.get<int64_t>(), type_id});
    }
  }
  // Without a sequence item there would be no telling where the text belongs among the special
  // tokens.
  if (!seen_sequence) return Err("TemplateProcessing 的 single 模板缺少序列");
  return Ok();
}

Status load_truncation(const json& node, Impl& t) {
  if (node.is_null()) return Ok();
  auto max = node.find("max_length");
  // A null component means no limit, but one that is present must give a usable length.
  if (max == node.end() || !max->is_number_unsigned()) return Err("truncation 缺少 max_length");
  t.truncate_to = max->get<std::size_t>();
  // Anything other than "Left" cuts at the end of the text.
  t.truncate_left = node.value("direction", std::string("Right")) == "Left";
  return Ok();
}

Status load_padding(const json& node, Impl& t) {
  if (node.is_null()) return Ok();
  t.pad = true;
  // The strategy is either the string "BatchLongest" or an object such as {"Fixed": 128}. The
  // first leaves pad_fixed empty: encode handles one sequence, which is its own longest, so only
  // pad_to_multiple_of can then add padding.
  const auto& strategy = node.value("strategy", json("BatchLongest"));
  if (strategy.is_object() && strategy.contains("Fixed") &&
      strategy["Fixed"].is_number_unsigned()) {
    t.pad_fixed = strategy["Fixed"].get<std::size_t>();
  } else if (strategy != json("BatchLongest")) {
    return Err("padding 的 strategy 无法识别");
  }
  if (auto m = node.find("pad_to_multiple_of"); m != node.end() && m->is_number_unsigned()) {
    t.pad_multiple = m->get<std::size_t>();
  }
  t.pad_left = node.value("direction", std::string("Right")) == "Left";
  t.pad_id = node.value("pad_id", int64_t{0});
  t.pad_type_id = node.value("pad_type_id", int64_t{0});
  return Ok();
}

// --- encoding ------------------------------------------------------------------------------

bool is_word_char(char32_t c) { return c == '_' || u_isalnum(static_cast<UChar32>(c)); }

// Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte: before position 2 in "é",
// p goes from 1 to 0. The start of the text and undecodable bytes give 0, which is no word
// character and so counts as a word boundary.
char32_t cp_before(std::string_view text, std::size_t pos) {
  if (pos == 0) return 0;
  std::size_t p = pos - 1;
  while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
  std::size_t len = 0;
  return utf8_decode(text, p, &len).value_or(0);
}

// Gives 0 at the end of the text and for undecodable bytes, a word boundary just as in cp_before.
char32_t cp_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  std::size_t len = 0;
  return utf8_decode(text, pos, &len).value_or(0);
}

// Moves back one whole character at a time. The floor is the end of the previous match, so a token
// cannot claim bytes that were already handed out.
std::size_t skip_space_back(std::string_view text, std::size_t pos, std::size_t floor) {
  while (pos > floor) {
    std::size_t p = pos - 1;
    while (p > floor && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
    std::size_t len = 0;
    auto c = utf8_decode(text, p, &len);
    if (!c || !is_white_space(*c)) break;
    pos = p;
  }
  return pos;
}

// Returns pos unchanged when no white space follows; an undecodable byte ends the run.
std::size_t skip_space_forward(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    std::size_t len = 0;
    auto c = utf8_decode(text, pos, &len);
    if (!c || !is_white_space(*c)) break;
    pos += len;
  }
  return pos;
}

// Splits the words of normalized characters [a, b) and runs the model over them.
void model_range(const Impl& t, const std::vector<NormChar>& chars, std::size_t a, std::size_t b,
                 std::vector<Piece>& out) {
  if (!t.bert_pre_tokenizer) {
    if (b > a) t.model.tokenize(chars.data() + a, b - a, out);
    return;
  }
  // Start of the word not yet handed over. For "ab, c" the comma at 2 emits [0, 2) and [2, 3), the
  // space at 3 finds no open word, and the end emits [4, 5).
  std::size_t word = a;
  for (std::size_t i = a; i < b; ++i) {
    const char32_t c = chars[i].cp;
    // Settles ASCII without a call: the space and codes 9 to 13. Only characters from 0x80 up ask
    // is_bert_whitespace.
    const bool space = c == ' ' || (c >= 0x80 && is_bert_whitespace(c)) || (c >= 9 && c <= 13);
    if (space) {
      // Runs of separators leave no open word, and tokenize must not be given an empty one because
      // it reads the first and last character.
      if (i > word) t.model.tokenize(chars.data() + word, i - word, out);
      word = i + 1;
    } else if (is_bert_punctuation(c)) {
      if (i > word) t.model.tokenize(chars.data() + word, i - word, out);
      t.model.tokenize(chars.data() + i, 1, out);
      word = i + 1;
    }
  }
  // The last word has no separator after it to trigger its output.
  if (b > word) t.model.tokenize(chars.data() + word, b - word, out);
}

// Finds added tokens matched on normalized text inside [a, b), leftmost-longest.
void split_normalized(const Impl& t, const std::vector<NormChar>& chars, std::size_t a,
                      std::size_t b, std::vector<Piece>& out) {
  if (t.norm_added.empty()) {
    model_range(t, chars, a, b, out);
    return;
  }
  // Start of the stretch that neither a match nor the model has consumed yet.
  std::size_t plain = a;
  std::size_t i = a;
  while (i < b) {
    const AddedToken* hit = nullptr;
    for (const auto& tok : t.norm_added) {
      const std::size_t n = tok.norm_cps.size();
      if (i + n > b) continue;
      bool eq = true;
      for (std::size_t k = 0; k < n && eq; ++k) eq = chars[i + k].cp == tok.norm_cps[k];
      if (!eq) continue;
      // The ends of the range count as word boundaries. A refused token does not end the search,
      // so a shorter one may still match here.
      if (tok.single_word && ((i > a && is_word_char(chars[i - 1].cp)) ||
                              (i + n < b && is_word_char(chars[i + n].cp)))) {
        continue;
      }
      hit = &tok;
      break;
    }
    if (!hit) {
      ++i;
      continue;
    }
    const std::size_t n = hit->norm_cps.size();
    std::size_t left = i;
    if (hit->lstrip) {
      while (left > plain && is_white_space(chars[left - 1].cp)) --left;
    }
    std::size_t right = i + n;
    if (hit->rstrip) {
      while (right < b && is_white_space(chars[right].cp)) ++right;
    }
    model_range(t, chars, plain, left, out);
    // The range runs from the first to the last character covered, so it includes any white space
    // taken in by lstrip or rstrip.
    out.push_back({hit->id, chars[left].start, chars[right - 1].end});
    // norm_cps is never empty, so right is beyond i and the scan always advances.
    plain = i = right;
  }
  model_range(t, chars, plain, b, out);
}

void normalize_and_model(const Impl& t, std::string_view text, std::size_t from, std::size_t to,
                         std::vector<Piece>& out) {
  if (to <= from) return;
  // Kept per thread so that its capacity is reused; cleared on each call because the old contents
  // remain.
  thread_local std::vector<NormChar> chars;
  chars.clear();
  // Passing the slice's start as base makes the ranges relative to the whole text: byte 2 of a
  // slice starting at 5 becomes 7. The cast cannot overflow, since encode refuses texts beyond
  // 32-bit offsets.
  bert_normalize(t.normalizer, text.substr(from, to - from), static_cast<uint32_t>(from), chars);
  split_normalized(t, chars, 0, chars.size(), out);
}

void content_pieces(const Impl& t, std::string_view text, std::vector<Piece>& out) {
  if (t.raw_added.empty()) {
    normalize_and_model(t, text, 0, text.size(), out);
    return;
  }
  std::size_t plain = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const AddedToken* hit = nullptr;
    for (const auto& tok : t.raw_added) {
      // compare shortens its range at the end of the text, so a token that would run past it
      // simply differs.
      if (text.compare(pos, tok.content.size(), tok.content) != 0) continue;
      const std::size_t end = pos + tok.content.size();
      if (tok.single_word &&
          (is_word_char(cp_before(text, pos)) || is_word_char(cp_at(text, end)))) {
        continue;
      }
      hit = &tok;
      break;
    }
    if (!hit) {
      // Advances by one byte, possibly into the middle of a character. No token starts with a
      // continuation byte, because the JSON parser accepts only valid UTF-8.
      ++pos;
      continue;
    }
    // With lstrip and rstrip both set, "<m>" in "a <m> b" is found at 2; left moves to 1 and right
    // from 5 to 6. The pieces then cover [0, 1), [1, 6) and [6, 7).
    const std::size_t left = hit->lstrip ? skip_space_back(text, pos, plain) : pos;
    const std::size_t right = hit->rstrip ? skip_space_forward(text, pos + hit->content.size())
                                          : pos + hit->content.size();
    normalize_and_model(t, text, plain, left, out);
    out.push_back({hit->id, static_cast<uint32_t>(left), static_cast<uint32_t>(right)});
    plain = pos = right;
  }
  normalize_and_model(t, text, plain, text.size(), out);
}

// The one place that appends to an Encoding, which keeps its six parallel arrays equally long.
void push_token(Encoding& e, int64_t id, int64_t type_id, int64_t attention, uint8_t special,
                uint32_t start, uint32_t end) {
  e.ids.push_back(id);
  e.type_ids.push_back(type_id);
  e.attention_mask.push_back(attention);
  e.special_tokens_mask.push_back(special);
  e.starts.push_back(start);
  e.ends.push_back(end);
}

// The reader's messages are English; the user reads where the fault is ("第 3 行第 7 列"), or its
// number when it has no place.
std::string json_fault_place(const json::exception& e) {
  const std::string_view what = e.what();
  const std::size_t at = what.find("at line ");
  unsigned line = 0, column = 0;
  // Both numbers must be read, otherwise the error number is reported. sscanf needs a terminated
  // string, hence the pointer into what() rather than the view.
  if (at != std::string_view::npos &&
      std::sscanf(e.what() + at, "at line %u, column %u", &line, &column) == 2) {
    return message("第 {} 行第 {} 列", line, column);
  }
  return message("错误号 {}", e.id);
}

}  // namespace

Tokenizer::Tokenizer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
Tokenizer::~Tokenizer() = default;

Result<std::unique_ptr<Tokenizer>> Tokenizer::from_json(std::string_view json_text) {
  json root;
  try {
    root = json::parse(json_text);
  } catch (const json::exception& e) {
    return Err(message("JSON 格式无效（{}）", json_fault_place(e)));
  }
  if (!root.is_object()) return Err("tokenizer.json 顶层不是对象");
  auto impl = std::make_unique<Impl>();
  auto field = [&](const char* key) -> const json& {
    // Lets an absent key take the same path as an explicit null. It is static because the lambda
    // returns a reference.
    static const json null_value;
    auto it = root.find(key);
    return it == root.end() ? null_value : *it;
  };
  // The loaders read nested values without checking each type; what the JSON library throws for a
  // mismatch is turned into an error here.
  try {
    if (!root.contains("model")) return Err("tokenizer.json 缺少 model 字段");
    QR_TRY(load_normalizer(field("normalizer"), *impl));
    QR_TRY(load_pre_tokenizer(field("pre_tokenizer"), *impl));
    QR_TRY(load_model(field("model"), *impl));
    QR_TRY(load_added_tokens(field("added_tokens"), *impl));
    QR_TRY(load_post_processor(field("post_processor"), *impl));
    QR_TRY(load_truncation(field("truncation"), *impl));
    QR_TRY(load_padding(field("padding"), *impl));
  } catch (const json::exception& e) {
    // A field of the wrong JSON type deep inside a component.
    return Err(message("字段类型不符（错误号 {}）", e.id));
  }
  // The constructor is private, which rules out make_unique.
  return std::unique_ptr<Tokenizer>(new Tokenizer(std::move(impl)));
}

Result<std::unique_ptr<Tokenizer>> Tokenizer::from_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Err(message("无法读取文件：{}", os_error_text(errno)));
  std::ostringstream buf;
  buf << in.rdbuf();
  // Catches a failure in the middle of reading. An empty file gets past this and is rejected by
  // from_json as invalid JSON.
  if (in.bad()) return Err(message("无法读取文件：{}", os_error_text(errno)));
  return from_json(buf.view());
}

Result<Encoding> Tokenizer::encode(std::string_view text, bool add_special_tokens) const {
  if (text.size() > std::numeric_limits<uint32_t>::max()) return Err("文本过长，无法分词");
  const Impl& t = *impl_;
  thread_local std::vector<Piece> pieces;
  pieces.clear();
  content_pieces(t, text, pieces);

  std::size_t first = 0;
  std::size_t count = pieces.size();
  const std::size_t added = add_special_tokens ? t.prefix.size() + t.suffix.size() : 0;
  if (t.truncate_to) {
    // Guards the unsigned subtraction: when the template tokens alone reach the limit, no text
    // token is kept.
    const std::size_t room = *t.truncate_to > added ? *t.truncate_to - added : 0;
    if (count > room) {
      // Must come before count is overwritten. With a limit of 8, two template tokens and 10
      // pieces, room is 6: cutting on the left keeps pieces 4 to 9, cutting on the right 0 to 5.
      if (t.truncate_left) first = count - room;
      count = room;
    }
  }

  Encoding e;
  std::size_t total = count + added;
  std::size_t target = total;
  if (t.pad) {
    if (t.pad_fixed) target = std::max(target, *t.pad_fixed);
    if (t.pad_multiple > 0 && target % t.pad_multiple != 0) {
      // Rounds up to the next multiple: 13 with a multiple of 8 gives 13 + 8 - 5 = 16. Exact
      // multiples are left alone by the condition.
      target += t.pad_multiple - target % t.pad_multiple;
    }
  }
  e.ids.reserve(target);
  e.type_ids.reserve(target);
  e.attention_mask.reserve(target);
  e.special_tokens_mask.reserve(target);
  e.starts.reserve(target);
  e.ends.reserve(target);
  // Padding has attention 0 and counts as special. Without padding, target equals total and the
  // loop does nothing.
  auto pad = [&] {
    for (std::size_t i = total; i < target; ++i) push_token(e, t.pad_id, t.pad_type_id, 0, 1, 0, 0);
  };
  // Left padding goes before the template prefix too, not between it and the text.
  if (t.pad_left) pad();
  if (add_special_tokens) {
    for (const auto& s : t.prefix) push_token(e, s.id, s.type_id, 1, 1, 0, 0);
  }
  for (std::size_t i = first; i < first + count; ++i) {
    // Added tokens found in the text get a special mask of 0 like any other piece; only template
    // tokens and padding get 1.
    push_token(e, pieces[i].id, t.sequence_type_id, 1, 0, pieces[i].start, pieces[i].end);
  }
  if (add_special_tokens) {
    for (const auto& s : t.suffix) push_token(e, s.id, s.type_id, 1, 1, 0, 0);
  }
  if (!t.pad_left) pad();
  return e;
}

}  // namespace qr
