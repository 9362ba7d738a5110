/*
 * Pins the text formats that cross between the page and the native side: reply envelopes, dropped
 * file lists, drag payloads and the options and answers of the open dialog. The functions are
 * called directly with literals, with no application object. File paths may hold bytes that are
 * not UTF-8, while JSON sent to the page must not.
 */
#include "lib/bridge.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

// A success value is already JSON text and goes in unquoted, whereas an error is plain text that
// gets quoted and escaped. A stray lead byte such as \xc3 becomes one U+FFFD.
TEST(Bridge, RepliesAreAlwaysValidJsonEnvelopes) {
  EXPECT_EQ(bridge_reply(std::string("null")), R"({"ok":null})");
  EXPECT_EQ(bridge_reply(Err("读取系统剪贴板失败: \"x\"")),
            R"({"err":"读取系统剪贴板失败: \"x\""})");
  EXPECT_EQ(bridge_reply(Err("bad \xc3 tail")), "{\"err\":\"bad \uFFFD tail\"}");
  EXPECT_EQ(bridge_reply(Err("line\u2028sep</script>")), "{\"err\":\"line\u2028sep</script>\"}");
}

// Comments, other schemes and other hosts are dropped without failing the list. %FF stays the raw
// byte \xff, since a changed byte would name a different file.
TEST(Bridge, UriListBecomesLocalPaths) {
  struct Case {
    std::string list;
    std::vector<std::string> paths;
  } cases[] = {
      {"file:///tmp/a.docx\r\nfile:///tmp/b%20c.pdf\r\n", {"/tmp/a.docx", "/tmp/b c.pdf"}},
      {"file:///home/u/%E5%90%88%E5%90%8C.docx", {"/home/u/合同.docx"}},
      {"# comment\r\nhttps://example.com/x.docx\r\nfile:///x.txt", {"/x.txt"}},
      {"file:///raw/%FF.txt\n", {"/raw/\xff.txt"}},
      {"file://otherhost/x.txt\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(paths_from_uri_list(c.list), c.paths) << c.list;
}

TEST(Bridge, DragDropPayloadIsValidUtf8) {
  EXPECT_EQ(drag_drop_payload("drop", {"/tmp/合同.docx", "/raw/\xff.txt"}),
            "{\"paths\":[\"/tmp/合同.docx\",\"/raw/\uFFFD.txt\"],\"type\":\"drop\"}");
  EXPECT_EQ(drag_drop_payload("over", {}), R"({"paths":[],"type":"over"})");
}

TEST(Bridge, OpenDialogOptions) {
  auto o = read_open_dialog_options(nlohmann::json::parse(
      R"({"title":"选择文件","multiple":true,"filters":[{"name":"办公文档","extensions":["docx","pdf"]}]})"));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->title, "选择文件");
  EXPECT_TRUE(o->multiple);
  EXPECT_FALSE(o->directory);
  ASSERT_EQ(o->filters.size(), 1u);
  EXPECT_EQ(o->filters[0].extensions, (std::vector<std::string>{"docx", "pdf"}));

  auto folder = read_open_dialog_options(
      nlohmann::json::parse(R"({"directory":true,"defaultPath":"/srv/out","multiple":null})"));
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->directory);
  EXPECT_EQ(folder->default_path, "/srv/out");

  // Each of these is refused as a whole: a wrong type, a NUL in a path, a filter without
  // extensions, a number as an extension, and a value that is no object.
  for (const char* bad :
       {R"({"multiple":"yes"})", R"({"defaultPath":"/a\u0000b"})", R"({"filters":[{"name":"x"}]})",
        R"({"filters":[{"extensions":[1]}]})", R"("x")"}) {
    EXPECT_FALSE(read_open_dialog_options(nlohmann::json::parse(bad))) << bad;
  }
}

// Each letter becomes a set of both cases and a digit stands as it is. The star in "a*" is
// bracketed so that it matches only itself.
TEST(Bridge, GlobsMatchEveryCase) {
  EXPECT_EQ(case_insensitive_glob("docx"), "*.[dD][oO][cC][xX]");
  EXPECT_EQ(case_insensitive_glob("TOML"), "*.[tT][oO][mM][lL]");
  EXPECT_EQ(case_insensitive_glob("7z"), "*.7[zZ]");
  EXPECT_EQ(case_insensitive_glob("a*"), "*.[aA][*]");
}

// An empty selection answers null in both modes, not an empty array, so cancelling looks the same
// to the page either way.
TEST(Bridge, OpenDialogAnswers) {
  EXPECT_EQ(open_dialog_answer({}, false), "null");
  EXPECT_EQ(open_dialog_answer({}, true), "null");
  EXPECT_EQ(open_dialog_answer({"/a"}, false), R"("/a")");
  EXPECT_EQ(open_dialog_answer({"/a", "/b\xff"}, true), "[\"/a\",\"/b\uFFFD\"]");
}

}  // namespace
}  // namespace qr
