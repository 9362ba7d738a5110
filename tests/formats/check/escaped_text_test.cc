// A text read through its escapes: what each reading shows, how it maps back to the bytes as
// written, and a search of the readings that is cheap (windows, slices) but misses nothing a plain
// search of every whole reading finds.
#include "formats/check/escaped_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "commands/document_export.h"
#include "formats/check/original_check.h"
#include "formats/check/reading_search.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/original_search.h"

namespace qr {
namespace {

// Whether some reading of `text` shows `wanted`, and the written span and form of its first such
// place.
std::optional<WrittenSpan> shown(std::string_view text, TextReadings how, std::string_view wanted) {
  const EscapedText t(text, how);
  for (std::size_t r = 0; r < t.readings(); ++r) {
    const std::size_t at = t.reading(r).find(wanted);
    if (at == std::string_view::npos) continue;
    WrittenSpan span = t.written_span(r, at, at + wanted.size());
    if (r == 0) span.form = OriginalForm::kUtf8;
    return span;
  }
  return std::nullopt;
}

TEST(EscapedText, ReadingsShowWhatTheEscapesSpell) {
  struct Case {
    const char* name;
    std::string text;
    TextReadings how;
    std::string written;  // the stretch that wrote 张三; empty: no reading shows it
    OriginalForm form;
    bool percent;
  };
  const std::vector<Case> cases = {
      {"as written", "甲张三乙", TextReadings::kStored, "张三", OriginalForm::kUtf8, false},
      {"decimal and hexadecimal references", "甲&#24352;&#X4E09;乙", TextReadings::kStored,
       "&#24352;&#X4E09;", OriginalForm::kCharRef, false},
      {"percent-encoded, mixed case", "q=%e5%BC%a0%E4%b8%89&r", TextReadings::kStored,
       "%e5%BC%a0%E4%b8%89", OriginalForm::kPercent, true},
      {"_xHHHH_ beside the character itself", "_x5F20_三", TextReadings::kStored, "_x5F20_三",
       OriginalForm::kUnderscore, false},
      {"a reference escaped once more", "&amp;#24352;三", TextReadings::kStored, "&amp;#24352;三",
       OriginalForm::kCharRef, false},
      {"percent escapes behind references", "&#37;E5&#37;BC&#37;A0三", TextReadings::kStored,
       "&#37;E5&#37;BC&#37;A0三", OriginalForm::kPercent, true},
      {"three rounds deep", "&amp;amp;#24352;三", TextReadings::kStored, "&amp;amp;#24352;三",
       OriginalForm::kCharRef, false},
      {"an XML value reads two rounds", "&amp;#24352;三", TextReadings::kXmlValue, "&amp;#24352;三",
       OriginalForm::kCharRef, false},
      {"an XML value does not read three", "&amp;amp;#24352;三", TextReadings::kXmlValue, "",
       OriginalForm::kUtf8, false},
      {"bytes read one round", "\x01%E5%BC%A0%E4%B8%89\x02", TextReadings::kBytes,
       "%E5%BC%A0%E4%B8%89", OriginalForm::kPercent, true},
      {"a lone half of a surrogate pair is no character", "_xD800_张三", TextReadings::kStored,
       "张三", OriginalForm::kUtf8, false},
      {"bytes that are no UTF-8 stay as written", "%FF%E5%BC%A0三", TextReadings::kStored,
       "%E5%BC%A0三", OriginalForm::kPercent, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto span = shown(c.text, c.how, "张三");
    if (c.written.empty()) {
      EXPECT_FALSE(span.has_value());
      continue;
    }
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(c.text.substr(span->start, span->end - span->start), c.written);
    EXPECT_EQ(span->form, c.form);
    EXPECT_EQ(span->percent, c.percent);
  }
}

// An original that holds what reads as an escape is found in the reading that still shows it, and
// a part's bytes read as an XML reader shows them too: "折扣%20以上" written with its last
// characters as references.
TEST(EscapedText, EveryReadingIsKept) {
  const std::string written = "折扣%20&#20197;&#19978;";
  EXPECT_TRUE(shown(written, TextReadings::kStored, "折扣%20以上"));
  EXPECT_TRUE(shown(written, TextReadings::kStored, "折扣 以上"));
  EXPECT_TRUE(shown("折扣%20以上", TextReadings::kStored, "折扣%20以上"));
}

struct Tools {
  explicit Tools(std::vector<MappingEntry> list) : mappings(std::move(list)) {}
  std::vector<MappingEntry> mappings;
  TextSet whitelist;
  RuleConfig rules;
  MappingApplier applier{mappings, whitelist};
  Replacer replacer = redacting_replacer(applier, rules);
  OriginalCheck check = original_check(applier, replacer);
};

std::vector<MappingEntry> names(const std::vector<std::string>& origs) {
  std::vector<MappingEntry> out;
  for (std::size_t i = 0; i < origs.size(); ++i) {
    out.push_back({"〔人" + std::to_string(10 + i) + "〕", origs[i], EntityCategory::person,
                   MatchSource::dict, std::nullopt});
  }
  return out;
}

// One character of `name` written in one of the ways a part can hold it.
std::string written_char(std::mt19937& rng, std::string_view ch) {
  std::string out;
  std::size_t len = 0;
  const char32_t cp = *utf8_decode(ch, 0, &len);
  switch (rng() % 6) {
    case 0:
      return std::string(ch);
    case 1:
      return "&#" + std::to_string(static_cast<unsigned>(cp)) + ";";
    case 2: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "&#x%X;", static_cast<unsigned>(cp));
      return buf;
    }
    case 3:
      for (const char b : ch) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(b));
        out += buf;
      }
      return out;
    case 4: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(cp));
      return buf;
    }
    default: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "&amp;#%u;", static_cast<unsigned>(cp));
      return buf;
    }
  }
}

// Whatever a close look finds in an XML part, the quick look over the part's bytes finds a
// reason to look: parts made at random of names written in mixed escapes, neighbours that read as
// escapes, and markup.
TEST(EscapedText, TheQuickLookCoversTheCloseLook) {
  const Tools t{names({"张三", "欧阳明轩", "折扣%20以上"})};
  const std::vector<std::string> chars = {"张", "三", "欧", "阳", "明", "轩", "王", "以", "上"};
  const std::vector<std::string> noise = {"&amp;", "%", "%2", "_x", "&#", ";",       "折扣%20",
                                          "以上",  "#", "&",  "x",  "20", "<!--c-->"};
  // An original holding what reads as an escape, the rest of it written as references: only the
  // reading through XML's references shows it.
  for (const char* xml : {"<a>折扣%20&#20197;上</a>", "<a v=\"折扣%20&#x4EE5;&#19978;\"/>"}) {
    const auto close = t.check.xml_holds(xml, nullptr);
    ASSERT_TRUE(close && *close) << xml;
    EXPECT_TRUE(t.check.may_hold(xml)) << xml;
  }
  std::mt19937 rng(4901);
  int found = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string value;
    for (int k = 0; k < 8; ++k) {
      value += rng() % 3 == 0 ? noise[rng() % noise.size()]
                              : written_char(rng, chars[rng() % chars.size()]);
    }
    const std::string xml = rng() % 2 == 0 ? "<a>" + value + "</a>"
                                           : "<a v=\"" + value + "\"><![CDATA[" + value + "]]></a>";
    const auto close = t.check.xml_holds(xml, nullptr);
    if (!close || !*close) continue;
    ++found;
    EXPECT_TRUE(t.check.may_hold(xml)) << xml;
  }
  EXPECT_GT(found, 100);
}

// A text of several slices: names written in mixed escapes stand back to back around every place
// the text is cut, so that cuts fall inside names, and each is found where it was written, as a
// search of the whole text finds it.
TEST(EscapedText, ASlicedSearchFindsWhatAWholeOneDoes) {
  const Tools t{names({"欧阳明轩"})};
  std::mt19937 rng(17);
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  std::string text;
  std::vector<std::size_t> planted;
  for (std::size_t k = 1; k <= 4; ++k) {
    text.resize(k * kMiB - 1500, '-');
    while (text.size() < k * kMiB + 1500) {
      planted.push_back(text.size());
      for (const char* ch : {"欧", "阳", "明", "轩"}) text += written_char(rng, ch);
    }
  }
  const auto search = literal_pattern_search({"欧阳明轩"});
  std::vector<std::size_t> found;
  search_written(text, TextReadings::kStored, *search, 12, [&](const WrittenMatch& m) {
    found.push_back(m.written.start);
    return true;
  });
  for (const std::size_t at : planted) {
    EXPECT_NE(std::find(found.begin(), found.end(), at), found.end()) << "at " << at;
  }
  EXPECT_TRUE(t.check.may_hold(text));
}

}  // namespace
}  // namespace qr
