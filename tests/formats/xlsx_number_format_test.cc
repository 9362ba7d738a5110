/*
 * Checks that text placed in a number format code is found and replaced without disturbing the
 * codes round it. Both functions rest on the same reading: neighbouring quoted, escaped and bare
 * characters form one text, and a code between them ends it. The rewrite then puts each changed
 * text back in quotes.
 */
#include "formats/xlsx_number_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/writer_fixture.h"

namespace qr {
namespace {

using writer_testing::MapReplacer;

const MapReplacer kRedact{{{"青岚数智科技有限公司", "〔企01〕"}, {"张三", "〔人01〕"}}};
const MapReplacer kRestore{{{"〔企01〕", "青岚数智科技有限公司"}, {"〔人01〕", "张三"}}};

TEST(XlsxNumberFormatTest, LiteralTextIsReadAsShownAndWrittenBackQuoted) {
  struct Case {
    const char* name;
    const char* code;
    std::vector<std::string> texts;
    const char* redacted;
  };
  // In the first case two escaped characters and a quoted part join into one company name, which
  // none of them holds alone. A digit code between 张 and 三 keeps them apart, so the name does not
  // match. Currency text moves out of its bracket, which keeps only the locale. Codes without a
  // mapped text come back exactly as written, escapes included.
  const Case cases[] = {
      {"escaped character by character",
       "[$-804]\\青\\岚\"数智科技有限公司\"0",
       {"青岚数智科技有限公司"},
       "[$-804]\"〔企01〕\"0"},
      {"fully quoted",
       "\"青岚数智科技有限公司\"#,##0",
       {"青岚数智科技有限公司"},
       "\"〔企01〕\"#,##0"},
      {"written as it stands",
       "青岚数智科技有限公司0.00",
       {"青岚数智科技有限公司"},
       "\"〔企01〕\"0.00"},
      {"in a locale bracket's currency text",
       "[$张三-804]#,##0",
       {"张三"},
       "[$-804]\"〔人01〕\"#,##0"},
      {"codes part the texts",
       "\"张\"0\"三\";@\"经办\"",
       {"张", "三", "经办"},
       "\"张\"0\"三\";@\"经办\""},
      {"a blank joins the text it stands in", "0 \"张\" \\三", {" 张 三"}, "0 \"张\" \\三"},
      {"sections each", "\"张三\"0;\"张三\"-0", {"张三", "张三"}, "\"〔人01〕\"0;\"〔人01〕\"-0"},
      {"colours, conditions, fills and spaces are codes",
       "[Red][>100]_(* #,##0_);@",
       {},
       "[Red][>100]_(* #,##0_);@"},
      {"dates", "yyyy\"年\"m\"月\"d\"日\"", {"年", "月", "日"}, "yyyy\"年\"m\"月\"d\"日\""},
      {"an unclosed quote runs to the end", "0\"张三", {"张三"}, "0\"〔人01〕\""},
  };
  for (const Case& c : cases) {
    // The texts are listed in order with repeats, so two sections with the same text give two
    // entries.
    EXPECT_EQ(number_format_texts(c.code), c.texts) << c.name;
    const std::string redacted = rewrite_number_format(c.code, kRedact);
    EXPECT_EQ(redacted, c.redacted) << c.name;
    // Restoring shows the same text, written quoted.
    EXPECT_EQ(number_format_texts(rewrite_number_format(redacted, kRestore)),
              number_format_texts(c.code))
        << c.name;
  }
  // A text with a double quote, which quoted text cannot hold, is escaped.
  const MapReplacer quote{{{"张三", "A\"B"}}};
  // The new text A"B is written as quoted A, an escaped quote and quoted B. The next line reads
  // these three pieces back as one text.
  EXPECT_EQ(rewrite_number_format("\"张三\"0", quote), "\"A\"\\\"\"B\"0");
  EXPECT_EQ(number_format_texts("\"A\"\\\"\"B\"0"), std::vector<std::string>{"A\"B"});
}

}  // namespace
}  // namespace qr
