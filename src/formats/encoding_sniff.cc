#include "formats/encoding_sniff.h"

#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <memory>

namespace qr {
namespace {

// Letter statistics over fewer bytes than this are noise (see single_byte_answer).
constexpr std::size_t kMinSingleByteSample = 32;

bool in(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

// The blocks of text a Chinese user writes (see plausible_utf16_order); surrogates are judged
// apart, in pairs.
bool is_text_unit(unsigned u) {
  if (u == 0x09 || u == 0x0A || u == 0x0D) return true;
  constexpr std::array<std::pair<unsigned, unsigned>, 13> kBlocks = {{
      {0x0020, 0x007E},  // ASCII
      {0x00A0, 0x024F},  // Latin-1 supplement, Latin extended A and B
      {0x0370, 0x04FF},  // Greek, Cyrillic
      {0x2000, 0x206F},  // general punctuation
      {0x20A0, 0x20CF},  // currency signs
      {0x2100, 0x27BF},  // letterlike, numbers, arrows, maths, box drawing, shapes, symbols
      {0x2E80, 0x33FF},  // CJK radicals, CJK punctuation, kana, bopomofo, enclosed CJK
      {0x3400, 0x4DBF},  // CJK extension A
      {0x4E00, 0x9FFF},  // CJK unified ideographs
      {0xF900, 0xFAFF},  // CJK compatibility ideographs
      {0xFE10, 0xFE1F},  // vertical forms
      {0xFE30, 0xFE6F},  // CJK compatibility and small forms
      {0xFF00, 0xFFEF},  // half-width and full-width forms
  }};
  return std::any_of(kBlocks.begin(), kBlocks.end(),
                     [u](const auto& b) { return in(u, b.first, b.second); });
}

struct Utf16Tally {
  std::size_t units = 0;
  std::size_t odd_ones = 0;  // units outside the text blocks
  std::size_t ascii = 0;
};

Utf16Tally tally_utf16(std::string_view bytes, Utf16Order order) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const bool le = order == Utf16Order::little_endian;
  auto unit = [&](std::size_t i) {
    return le ? unsigned{b[2 * i]} | unsigned{b[2 * i + 1]} << 8
              : unsigned{b[2 * i]} << 8 | unsigned{b[2 * i + 1]};
  };
  Utf16Tally t;
  t.units = bytes.size() / 2;
  for (std::size_t i = 0; i < t.units; ++i) {
    const unsigned u = unit(i);
    if (in(u, 0xD800, 0xDBFF) && i + 1 < t.units && in(unit(i + 1), 0xDC00, 0xDFFF)) {
      ++i;  // a valid pair: an ideograph of the extensions, an emoji
      continue;
    }
    if (u < 0x80) ++t.ascii;
    if (!is_text_unit(u) && ++t.odd_ones > t.units / 50) break;  // decided: not UTF-16
  }
  return t;
}

struct DetectorCloser {
  void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

bool named(const std::vector<Detection>& answers, std::initializer_list<std::string_view> names) {
  return !answers.empty() && answers.front().confidence >= kMinDetectorConfidence &&
         std::any_of(names.begin(), names.end(), [&](std::string_view n) {
           return std::string_view(answers.front().name).starts_with(n);
         });
}

int confidence_of(const std::vector<Detection>& answers, std::string_view name) {
  for (const Detection& d : answers) {
    if (d.name == name) return d.confidence;
  }
  return 0;
}

}  // namespace

std::optional<Utf16Order> plausible_utf16_order(std::string_view bytes) {
  if (bytes.empty() || bytes.size() % 2 != 0) return std::nullopt;
  const Utf16Tally le = tally_utf16(bytes, Utf16Order::little_endian);
  const Utf16Tally be = tally_utf16(bytes, Utf16Order::big_endian);
  auto passes = [](const Utf16Tally& t) { return t.odd_ones <= t.units / 50; };
  if (passes(le) && (!passes(be) || le.ascii >= be.ascii)) return Utf16Order::little_endian;
  if (passes(be)) return Utf16Order::big_endian;
  return std::nullopt;
}

bool has_many_high_bytes(std::string_view bytes) {
  const auto high = std::count_if(bytes.begin(), bytes.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return static_cast<std::size_t>(high) * 4 >= bytes.size() && !bytes.empty();
}

bool too_many_control_bytes(std::string_view bytes) {
  // A table and a sum rather than a branch per byte: every UTF-8 file passes through here.
  static constexpr std::array<std::uint8_t, 256> kControl = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned c = 0; c < 0x20; ++c) table[c] = 1;
    for (unsigned c : {'\t', '\n', '\v', '\f', '\r', '\x1B'}) table[c] = 0;
    table[0x7F] = 1;
    return table;
  }();
  std::size_t controls = 0;
  for (char c : bytes) controls += kControl[static_cast<unsigned char>(c)];
  return controls * 50 > bytes.size();
}

FrequentShare frequent_share(std::string_view bytes, CjkLegacy encoding) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  FrequentShare share;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (b[i] < 0x81 || b[i] == 0xFF || i + 1 == bytes.size()) {
      ++i;
      continue;
    }
    const unsigned lead = b[i], trail = b[i + 1];
    ++share.multibyte;
    if (encoding == CjkLegacy::gb18030) {
      if (in(trail, 0x30, 0x39)) {  // a four-byte sequence: outside GB2312
        i += 4;
        continue;
      }
      if ((in(lead, 0xA1, 0xA3) || in(lead, 0xB0, 0xF7)) && in(trail, 0xA1, 0xFE)) {
        ++share.frequent;
      }
    } else if (in(lead << 8 | trail, 0xA140, 0xC67E) &&
               (in(trail, 0x40, 0x7E) || in(trail, 0xA1, 0xFE))) {
      ++share.frequent;
    }
    i += 2;
  }
  return share;
}

std::vector<Detection> detect_encodings(std::string_view bytes) {
  // The detector walks its input once per recognizer; the start of a file tells as much.
  constexpr std::size_t kSample = 64 << 10;
  const std::string_view sample = bytes.substr(0, kSample);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
  ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
  std::vector<Detection> answers;
  for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
    const char* name = ucsdet_getName(matches[i], &status);
    const int confidence = ucsdet_getConfidence(matches[i], &status);
    if (U_SUCCESS(status) && name != nullptr) answers.push_back({name, confidence});
  }
  return answers;
}

std::optional<std::string> chinese_answer(const std::vector<Detection>& answers) {
  if (!named(answers, {"GB18030", "Big5"})) return std::nullopt;
  const Detection& best = answers.front();
  const std::string_view other = best.name == "GB18030" ? "Big5" : "GB18030";
  if (confidence_of(answers, other) >= best.confidence) return std::nullopt;
  return best.name;
}

std::optional<std::string> japanese_or_korean_answer(const std::vector<Detection>& answers) {
  if (!named(answers, {"Shift_JIS", "EUC-JP", "EUC-KR"})) return std::nullopt;
  if (confidence_of(answers, "GB18030") >= kMinDetectorConfidence ||
      confidence_of(answers, "Big5") >= kMinDetectorConfidence) {
    return std::nullopt;
  }
  return answers.front().name;
}

std::optional<std::string> single_byte_answer(const std::vector<Detection>& answers,
                                              std::size_t text_size) {
  if (text_size < kMinSingleByteSample) return std::nullopt;
  if (!named(answers, {"ISO-8859-", "windows-125", "KOI8-R"})) return std::nullopt;
  return answers.front().name;
}

}  // namespace qr
