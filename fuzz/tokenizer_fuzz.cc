// Feeds arbitrary bytes to the tokenizer: as text to encode (every offset must lie inside the
// text, on character boundaries for valid UTF-8, in order), and as a tokenizer.json to load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/text.h"
#include "redactor/tokenizer/tokenizer.h"

using namespace qr;

namespace {

const Tokenizer& fixture() {
  // Built once on the first call and shared by every later input; the released pointer is never
  // deleted, so the reference stays valid until the process ends.
  static const Tokenizer* t = [] {
    std::string vocab = R"("[PAD]":0,"[UNK]":1,"[CLS]":2,"[SEP]":3,"a":4,"##b":5,"ab":6,"i":7,)"
                        R"("王":8,"某":9,"，":10,"##i":11,"e":12,"x":13,"##x":14)";
    const std::string json =
        R"({"added_tokens":[{"id":2,"content":"[CLS]","special":true,"normalized":false},)"
        R"({"id":6,"content":"ab","special":false,"normalized":true,"single_word":true,)"
        R"("lstrip":true,"rstrip":true}],)"
        R"("normalizer":{"type":"BertNormalizer","lowercase":true},)"
        R"("pre_tokenizer":{"type":"BertPreTokenizer"},)"
        R"("post_processor":{"type":"BertProcessing","cls":["[CLS]",2],"sep":["[SEP]",3]},)"
        R"("truncation":{"max_length":64},)"
        R"("padding":{"strategy":"BatchLongest","pad_to_multiple_of":8,"pad_id":0},)"
        R"("model":{"type":"WordPiece","unk_token":"[UNK]","max_input_chars_per_word":8,)"
        R"("vocab":{)" +
        vocab + "}}}";
    auto r = Tokenizer::from_json(json);
    if (!r) std::abort();
    return r->release();
  }();
  return *t;
}

bool boundary(std::string_view text, std::size_t pos) {
  // The size test comes first because text[pos] at the end would read past the view. For the three
  // bytes of "王", 0 and 3 are boundaries, 1 and 2 are not.
  return pos == text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto enc = fixture().encode(text);
  // Encoding has to succeed for any bytes, invalid UTF-8 included.
  if (!enc) std::abort();
  const bool valid = is_valid_utf8(text);
  uint32_t last_start = 0;
  for (std::size_t i = 0; i < enc->size(); ++i) {
    const uint32_t s = enc->starts[i];
    const uint32_t e = enc->ends[i];
    // Checked before the skip below, so special tokens must keep their offsets inside the text
    // too.
    if (s > e || e > text.size()) std::abort();
    if (enc->special_tokens_mask[i]) continue;
    // Starts may repeat but not go back, and ends are not compared with the next start, so
    // overlapping tokens pass.
    if (s < last_start || s == e) std::abort();
    if (valid && (!boundary(text, s) || !boundary(text, e))) std::abort();
    last_start = s;
  }
  // A refused load is fine here, since the result is dropped.
  if (!text.empty() && text.front() == '{') (void)Tokenizer::from_json(text);
  return 0;
}
