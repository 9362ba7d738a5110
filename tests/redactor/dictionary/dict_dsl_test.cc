/*
 * Checks the parser and the writer of the dictionary's line format against each other and against
 * groups spelled out by hand. Text goes through parse_dict_dsl into DictGroup values, compared
 * whole, so a wrong alias, category or auto-added mark fails a case. One table of cases comes from
 * a JSON file, read by the read_json overloads here. The later tests run serialize_dict_dsl, first
 * alone and then joined with the parser in both directions, to show which groups survive the trip
 * and which do not.
 */
#include "redactor/dictionary/dict_dsl.h"

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "domain/json_reader.h"
#include "domain/records_json.h"

namespace qr {
namespace {

using C = EntityCategory;

// auto_added defaults to false because most expected groups come from parsing with an empty
// auto-added set, where no primary can be marked.
DictGroup group(std::string primary, std::vector<std::string> aliases, C category,
                bool auto_added = false) {
  return DictGroup{std::move(primary), std::move(aliases), category, auto_added};
}

TEST(ParseDictDsl, WorkedExamples) {
  struct Case {
    std::string line;
    std::vector<DictGroup> groups;
  } cases[] = {
      {"Alpha", {group("Alpha", {}, C::term)}},
      {"  Alpha | Beta |  | Gamma => 企  ", {group("Alpha", {"Beta", "Gamma"}, C::org)}},
      {"Alpha=>人", {group("Alpha", {}, C::person)}},
      {"Alpha => 人人", {group("Alpha", {}, C::term)}},
      {"Alpha => X", {group("Alpha", {}, C::term)}},
      {"Alpha =>", {group("Alpha", {}, C::term)}},
      {"Alpha => 人 => 企", {group("Alpha", {}, C::term)}},
      {"Alpha | => 人", {group("Alpha", {}, C::person)}},
      {"=> 人", {}},
      {" | | ", {}},
      {"# Alpha => 人", {}},
      {"", {}},
      {"Alpha # note", {group("Alpha # note", {}, C::term)}},
      {"Alpha | Alpha => 人", {group("Alpha", {"Alpha"}, C::person)}},
      // Codes: Latin letters, a category name and two code characters all mean term.
      {"王某 => P", {group("王某", {}, C::term)}},
      {"王某 => person", {group("王某", {}, C::term)}},
      {"王某 => 人企", {group("王某", {}, C::term)}},
      {"某网 => 网", {group("某网", {}, C::ip)}},
      // Ideographic spaces around names, bars and the code go.
      {"\u3000华东公司\u3000|\u3000华东\u3000=>\u3000企\u3000",
       {group("华东公司", {"华东"}, C::org)}},
      // A lone CR does not end a line: the code half is "人\rB", no valid code.
      {"A => 人\rB => 企", {group("A", {}, C::term)}},
      {"  # indented comment", {}},
      // A byte-order mark is dropped wherever it stands, so the first primary is the name.
      {"\ufeffAlpha => 企", {group("Alpha", {}, C::org)}},
  };
  // The line itself is the failure message, since these cases have no names. An empty groups list
  // means that the line yields nothing at all, not a group with an empty primary.
  for (const auto& c : cases) EXPECT_EQ(parse_dict_dsl(c.line, {}), c.groups) << c.line;
}

// The cases the dictionary page's tests run too: the page and the engine read every line alike.
struct DictTextCase {
  std::string name;
  std::string text;
  std::vector<DictGroup> groups;
};

// The groups are read straight into DictGroup, so the expected side of a case needs no conversion
// before it is compared with the parser's output.
Status read_json(json::Reader& r, DictTextCase& out) {
  return json::read_record(r, "DictTextCase",
                           {json::required("name", out.name), json::required("text", out.text),
                            json::required("groups", out.groups)});
}

struct DictTextCases {
  std::vector<std::string> autoAdded;
  std::vector<DictTextCase> cases;
};

Status read_json(json::Reader& r, DictTextCases& out) {
  return json::read_record(
      r, "DictTextCases",
      {json::required("autoAdded", out.autoAdded), json::required("cases", out.cases)});
}

TEST(ParseDictDsl, SharedCasesWithThePage) {
  const auto text =
      read_file_text(std::string(QR_TEST_DATA_DIR) + "/redactor/dictionary/dict_text_cases.json");
  // This has to be an ASSERT: the next statement dereferences text, which holds no value when the
  // file could not be read. The same goes for file below.
  ASSERT_TRUE(text.has_value()) << text.error();
  const auto file = json::from_text<DictTextCases>(*text);
  ASSERT_TRUE(file.has_value()) << file.error();
  // One auto-added set serves all the cases in the file, so a case that uses one of these names as
  // its primary must expect the mark.
  const TextSet auto_added(file->autoAdded.begin(), file->autoAdded.end());
  // The loop below would pass without checking anything if the list were empty, so a minimum count
  // guards against a file that has lost its cases.
  ASSERT_GE(file->cases.size(), 20u);
  for (const DictTextCase& c : file->cases) {
    EXPECT_EQ(parse_dict_dsl(c.text, auto_added), c.groups) << c.name;
  }
}

TEST(ParseDictDsl, LinesAndLineEnds) {
  // Six lines give three groups: the comment, the empty line and the line of blanks add nothing,
  // and they do not disturb the order of the others.
  const std::string lf = "# 客户\n甲公司 | 甲 => 企\n\n王某 => 人\n   \n项目X => 项\n";
  const std::vector<DictGroup> expected = {group("甲公司", {"甲"}, C::org),
                                           group("王某", {}, C::person),
                                           group("项目X", {}, C::project)};
  EXPECT_EQ(parse_dict_dsl(lf, {}), expected);
  std::string crlf;
  // Each LF becomes CR LF while other bytes are copied as they are. The groups must stay equal, so
  // the CR may reach neither a name nor the code: "企\r" must still read as org.
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(parse_dict_dsl(crlf, {}), expected);
  EXPECT_EQ(parse_dict_dsl(lf.substr(0, lf.size() - 1), {}), expected);  // no final LF
  EXPECT_TRUE(parse_dict_dsl("", {}).empty());
  EXPECT_TRUE(parse_dict_dsl("\n\n# a\n  \n#b => 人", {}).empty());
}

TEST(ParseDictDsl, AutoAddedLooksUpThePrimaryOnly) {
  const TextSet auto_added = {"王某", "华东"};
  // The four lines cover a plain match, a match on an alias alone, a repeated primary with a
  // different alias, and a primary with trailing blanks and no code. Repeated primaries stay
  // separate groups here, hence the count of four.
  const auto groups = parse_dict_dsl(
      "王某 => 人\n华东公司 | 华东 => 企\n王某 | 老王 => 人\n王某 \u3000", auto_added);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_TRUE(groups[0].autoAdded);
  EXPECT_FALSE(groups[1].autoAdded);  // only an alias is in the set
  EXPECT_TRUE(groups[2].autoAdded);
  EXPECT_TRUE(groups[3].autoAdded);  // trimmed before the lookup
}

TEST(SerializeDictDsl, WritesNamesAsHeld) {
  struct Case {
    std::vector<DictGroup> groups;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{group("Alpha", {}, C::term)}, "Alpha => 词"},
      {{group("Alpha", {"Beta", "Gamma"}, C::org, true), group("王某", {}, C::person)},
       "Alpha | Beta | Gamma => 企\n王某 => 人"},
      {{group("Alpha", {""}, C::org)}, "Alpha |  => 企"},
      {{group(" 空格 ", {}, C::domain)}, " 空格  => 域"},
  };
  // Names are written without trimming. The empty alias leaves two spaces, one from the bar and
  // one from the arrow, and " 空格 " keeps its own trailing space in front of the arrow's.
  for (const auto& c : cases) EXPECT_EQ(serialize_dict_dsl(c.groups), c.text);
}

TEST(SerializeDictDsl, KnownLossesOfAFormatWithoutEscapes) {
  // An empty alias is dropped on reading back; a primary starting with "#" reads as a comment.
  EXPECT_EQ(parse_dict_dsl(serialize_dict_dsl({group("Alpha", {""}, C::org)}), {}),
            std::vector<DictGroup>{group("Alpha", {}, C::org)});
  EXPECT_TRUE(parse_dict_dsl(serialize_dict_dsl({group("#3号楼", {}, C::address)}), {}).empty());
}

TEST(DictDsl, EveryCategoryRoundTripsAndParsingNormalises) {
  std::vector<DictGroup> groups;
  for (const auto c : kAllEntityCategories) {
    // Each category goes into its own group, with its JSON name in the primary, so a failing
    // comparison shows which category was lost. A category whose written code was not read back
    // would return as term and break the equality.
    groups.push_back(group(std::string("名") + std::string(json_name(c)), {"别名"}, c));
  }
  EXPECT_EQ(parse_dict_dsl(serialize_dict_dsl(groups), {}), groups);
  // Parsing and writing again settles the layout: the comment and the blank line go, CR LF becomes
  // LF, bars and arrows get single spaces, the unknown code "?" comes out as 词, and no line feed
  // follows the last group.
  EXPECT_EQ(serialize_dict_dsl(parse_dict_dsl("# x\r\nA|B=>企\r\n\r\nC =>?\r\n", {})),
            "A | B => 企\nC => 词");
}

}  // namespace
}  // namespace qr
