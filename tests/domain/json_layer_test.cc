/*
 * Holds the JSON reading and writing layer to exact results, using a small record, Sample, and an
 * enum, Colour. Text read with from_text gives Chinese messages with a line and column, while a
 * tree already parsed by nlohmann goes through from_value and gives English messages without a
 * place. Both routes fill the same types through the read_json overloads below. The writer tests
 * check floats, escapes and layouts, and feed written text back to the reader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/text.h"
#include "domain/json_reader.h"
#include "domain/json_writer.h"

namespace qr {
namespace {

// A small record exercising the three kinds of keys, an enum and a nested list.
enum class Colour : std::uint8_t { red, light_green, blue };
// The order here is the order in which an unknown value's message lists the accepted names: red,
// light_green, blue.
constexpr std::array<Colour, 3> kAllColours = {Colour::red, Colour::light_green, Colour::blue};
constexpr std::string_view json_name(Colour c) {
  return c == Colour::red ? "red" : c == Colour::blue ? "blue" : "light_green";
}
Status read_json(json::Reader& r, Colour& out) {
  return json::read_enum(r, "Colour", kAllColours, out);
}
void write_json(json::Writer& w, Colour c) { json::write_enum(w, c); }

struct Sample {
  std::string name;
  // Stays 7 when the key is missing, which shows that a defaulted field keeps the value the record
  // was built with.
  std::uint32_t count = 7;
  std::optional<float> score;
  Colour colour = Colour::red;
  std::vector<std::string> tags;
};

// The order of this list is also the element order of the array form, so ["n",3,0.55,"blue"] fills
// name, count, score and colour. A missing required field is an error, a missing defaulted or
// optional one is not. Null is accepted for score but refused for count.
Status read_json(json::Reader& r, Sample& out) {
  return json::read_record(
      r, "Sample",
      {json::required("name", out.name), json::defaulted("count", out.count),
       json::optional("score", out.score), json::required("colour", out.colour),
       json::defaulted("tags", out.tags)});
}

void write_json(json::Writer& w, const Sample& s) {
  w.begin_object();
  w.field("name", s.name);
  w.field("count", s.count);
  // An empty score is written as null; the key is not left out.
  w.field("score", s.score);
  w.field("colour", s.colour);
  w.field("tags", s.tags);
  w.end_object();
}

std::string text_error(std::string_view text) {
  auto r = json::from_text<Sample>(text);
  return r ? std::string("(ok)") : r.error();
}

// The text must be well-formed JSON, since nlohmann parses it first and throws on bad syntax. Only
// errors of shape and value can come back from here.
std::string value_error(std::string_view text) {
  auto r = json::from_value<Sample>(nlohmann::json::parse(text));
  return r ? std::string("(ok)") : r.error();
}

TEST(JsonText, OneRowPerErrorMessage) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"", "值未写完文件就结束了（第 1 行第 0 列）"},
      {"[\"a\",", "值未写完文件就结束了（第 1 行第 5 列）"},
      {"{\"name\":\"a\",\"tags\":[\"x\"", "列表未写完文件就结束了（第 1 行第 23 列）"},
      {"{\"name\":\"a\"", "对象未写完文件就结束了（第 1 行第 11 列）"},
      {"{\"name\":\"ab", "字符串未写完文件就结束了（第 1 行第 11 列）"},
      {"x", "此处应为一个值（第 1 行第 1 列）"},
      {"\xEF\xBB\xBF{}", "此处应为一个值（第 1 行第 1 列）"},
      {"{\"name\":nul}", "此处应为 true、false 或 null（第 1 行第 12 列）"},
      {"{\"name\" \"a\"}", "此处应为冒号（第 1 行第 9 列）"},
      {"[\"a\" 7]", "此处应为逗号或 ]（第 1 行第 6 列）"},
      {"{\"name\":\"a\" \"colour\":\"red\"}", "此处应为逗号或 }（第 1 行第 13 列）"},
      {"{name:1}", "键必须是字符串（第 1 行第 2 列）"},
      {"{\"name\":\"a\",}", "多余的逗号（第 1 行第 13 列）"},
      {"[\"a\",]", "多余的逗号（第 1 行第 6 列）"},
      {"{\"name\":\"a\\q\"}", "无效的转义字符（第 1 行第 12 列）"},
      {"{\"name\":\"\\ud800x\"}", "\\u 转义中有不成对的代理项（第 1 行第 16 列）"},
      {"{\"name\":\"\xFF\"}", "无效的 Unicode 字符（第 1 行第 10 列）"},
      {"{\"name\":\"a\\n\xED\xA0\x80\"}", "无效的 Unicode 字符（第 1 行第 13 列）"},
      {"{\"count\":01}", "无效的数字（第 1 行第 11 列）"},
      {"{\"count\":-}", "无效的数字（第 1 行第 11 列）"},
      {"{\"count\":1e999}", "数字超出范围（第 1 行第 14 列）"},
      {"{\"name\":\"a\nb\"}", "字符串中有未转义的控制字符（第 2 行第 0 列）"},
      {"{\"name\":\"a\",\"colour\":\"red\"} x", "内容结束后还有多余的字符（第 1 行第 29 列）"},
      {"{\"name\":\"a\",\"name\":\"b\",\"colour\":\"red\"}", "字段 name 重复（第 1 行第 19 列）"},
      {"{\"colour\":\"red\"}", "缺少字段 name（第 1 行第 16 列）"},
      {"{\"name\":\"a\"}", "缺少字段 colour（第 1 行第 12 列）"},
      {"{\"name\":5}", "类型不符：应为字符串，实为整数 5（第 1 行第 9 列）"},
      {"{\"name\":true}", "类型不符：应为字符串，实为布尔值 true（第 1 行第 12 列）"},
      {"{\"name\":null}", "类型不符：应为字符串，实为空值 null（第 1 行第 12 列）"},
      {"{\"name\":[]}", "类型不符：应为字符串，实为数组（第 1 行第 9 列）"},
      {"{\"name\":{}}", "类型不符：应为字符串，实为对象（第 1 行第 9 列）"},
      {"{\"name\":1.5}", "类型不符：应为字符串，实为小数 1.5（第 1 行第 11 列）"},
      {"{\"name\":\"a\",\"count\":1.0}",
       "类型不符：应为不超过 4294967295 的非负整数，实为小数 1.0（第 1 行第 23 列）"},
      {"{\"name\":\"a\",\"count\":-1}",
       "取值无效：应为不超过 4294967295 的非负整数，实为整数 -1（第 1 行第 22 列）"},
      {"{\"name\":\"a\",\"count\":4294967296}",
       "取值无效：应为不超过 4294967295 的非负整数，实为整数 4294967296（第 1 行第 30 列）"},
      {"{\"name\":\"a\",\"count\":null}",
       "类型不符：应为不超过 4294967295 的非负整数，实为空值 null（第 1 行第 24 列）"},
      {"{\"name\":\"a\",\"score\":\"0.9\"}",
       "类型不符：应为数字，实为字符串 \"0.9\"（第 1 行第 25 列）"},
      {"{\"name\":\"a\",\"tags\":\"x\"}",
       "类型不符：应为数组，实为字符串 \"x\"（第 1 行第 22 列）"},
      {"{\"name\":\"a\",\"colour\":\"Red\"}",
       "未知的取值 Red，应为 red、light_green、blue 之一（第 1 行第 26 列）"},
      {"{\"name\":\"a\",\"colour\":5}",
       "类型不符：应为枚举 Colour 的取值，实为整数 5（第 1 行第 22 列）"},
      {"{\"name\":\"a\",\"colour\":{\"red\":1}}",
       "类型不符：应为取值名称，实为整数 1（第 1 行第 29 列）"},
      {"{\"name\":\"a\",\"colour\":{}}",
       "长度不符：应为只有一个键的对象，实有 0 项（第 1 行第 23 列）"},
      {"\"a\"", "类型不符：应为对象 Sample，实为字符串 \"a\"（第 1 行第 3 列）"},
      {"[\"a\"]", "长度不符：应为含 5 个元素的 Sample，实有 1 项（第 1 行第 5 列）"},
      {"[\"a\",1,null,\"red\",[],9]",
       "长度不符：应为含 5 个元素的 Sample，实有 6 项（第 1 行第 23 列）"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error(c.text), c.want) << c.text;
}

// Skipping checks strings without unescaping them: the same texts are refused with the same
// words and places as when they are read, and the accepted ones span the same text.
TEST(JsonText, SkippingRefusesWhatReadingRefuses) {
  // Mixes sound strings with bad escapes, unpaired surrogates, a raw control character and a
  // cut-off UTF-8 sequence. Some faults come after a valid escape, so a check that stops looking
  // after the first escape would be caught.
  const char* const strings[] = {
      R"("plain 中文")",       R"("a\nb\"c\\d\/e\u4e2d\ud83d\ude00")",
      R"("bad \x escape")",    R"("\u12")",
      R"("\ud800 alone")",     R"("\ud800\u0041")",
      R"("\udc00")",           "\"ctl \\n then \x01\"",
      "\"\\t then \xe6\x96\"", "\"\\u00e9 then end",
  };
  for (const char* s : strings) {
    // Each string is tried alone, as the second element of an array and as an object's value,
    // because the reader reaches it by a different path each time.
    for (const std::string& text :
         {std::string(s), "[1," + std::string(s) + "]", R"({"k":)" + std::string(s) + "}"}) {
      json::TextReader skipping(text);
      auto skipped = skipping.next_raw();
      json::TextReader reading(text);
      Status read = reading.skip();  // the top level, then each value read whole below
      json::TextReader values(text);
      auto first = values.next();
      // Collects the outcome of decoding every value. A bare string is finished by the first call
      // to next; for a container that call only opens it, and the loop below then visits its
      // members. One level is enough, as the members are scalars.
      Status decoded = Ok();
      if (!first) {
        decoded = Err(first.error());
      } else if (first->type == json::Type::array || first->type == json::Type::object) {
        std::string_view key;
        for (;;) {
          auto more =
              first->type == json::Type::array ? values.next_element() : values.next_key(&key);
          if (!more) {
            decoded = Err(more.error());
            break;
          }
          // A false answer without an error means the closing bracket was reached.
          if (!*more) break;
          auto v = values.next();
          if (!v) {
            decoded = Err(v.error());
            break;
          }
        }
      }
      // Has to stop the test on a mismatch: the lines below read the error or the value of both
      // results, which is valid only when they agree.
      ASSERT_EQ(skipped.has_value(), decoded.has_value()) << text;
      EXPECT_EQ(read.has_value(), decoded.has_value()) << text;
      if (!decoded) {
        EXPECT_EQ(skipped.error(), decoded.error()) << text;
      } else {
        EXPECT_EQ(*skipped, text) << text;
      }
    }
  }
}

TEST(JsonText, RecursionLimitIs127Levels) {
  // The outer object counts as the first level, so depth - 1 brackets follow it. The text before
  // the brackets is 31 characters long; with depth 128 the 127th bracket, at column 158, opens the
  // level that is refused.
  auto nested = [](int depth) {
    return "{\"name\":\"a\",\"colour\":\"red\",\"x\":" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  EXPECT_EQ(text_error(nested(127)), "(ok)");
  EXPECT_EQ(text_error(nested(128)), "嵌套层数超过上限（第 1 行第 158 列）");
  // Deep nesting never recurses on the stack.
  EXPECT_NE(text_error("{\"x\":" + std::string(100000, '[')).find("嵌套层数超过上限"),
            std::string::npos);
}

TEST(JsonText, ReadsAllFormsAndPositionsCountLines) {
  // One text covers several rules at once: keys come in another order than the fields, the unknown
  // key extra is skipped with its nested content, a surrogate pair becomes one character, an enum
  // is given as an object with a null value, and the integer 1 is read into a float.
  auto r = json::from_text<Sample>(
      " {\"tags\":[\"\\u7532\\n\",\"\\ud83d\\ude00\"],\"extra\":{\"a\":[1,{\"b\":null}]},"
      "\"name\":\"n\",\"colour\":{\"light_green\":null},\"score\":1} \n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->name, "n");
  EXPECT_EQ(r->count, 7u);
  EXPECT_EQ(r->score, 1.0f);
  EXPECT_EQ(r->colour, Colour::light_green);
  EXPECT_EQ(r->tags, (std::vector<std::string>{"甲\n", "😀"}));

  // Four of five elements are enough because the last field, tags, has a default.
  auto a = json::from_text<Sample>("[\"n\",3,0.55,\"blue\"]");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->count, 3u);
  EXPECT_EQ(a->score, 0.55f);
  EXPECT_EQ(a->colour, Colour::blue);

  EXPECT_EQ(text_error("{\n  \"name\": \"a\",\n  \"count\": true\n}"),
            "类型不符：应为不超过 4294967295 的非负整数，实为布尔值 true（第 3 行第 15 列）");
}

TEST(JsonValue, LastDuplicateWinsAndErrorsHaveNoPlace) {
  // nlohmann keeps the last of two equal keys while parsing, so from_value never sees the first.
  // The same text given to from_text is refused as a duplicate.
  auto r =
      json::from_value<Sample>(nlohmann::json::parse(R"({"name":"a","name":"b","colour":"blue"})"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->name, "b");
  EXPECT_EQ(value_error(R"({"colour":"red"})"), "missing field `name`");
  EXPECT_EQ(value_error(R"({"name":"a","colour":"red","count":-1})"),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(value_error(R"({"name":"a","colour":"red","count":1.5})"),
            "invalid type: floating point `1.5`, expected u32");
  EXPECT_EQ(value_error(R"({"name":"a","colour":{"blue":null}})"), "(ok)");
  EXPECT_EQ(value_error(R"(["a",1,null,"red",["t"]])"), "(ok)");
  EXPECT_EQ(value_error(R"(["a"])"), "invalid length 1, expected struct Sample with 5 elements");
}

TEST(JsonWriter, FloatsAreShortestF32) {
  struct Case {
    float v;
    const char* want;
  };
  // Each number is the shortest decimal that reads back to the same float: 0.55f widened to double
  // would print as 0.55000001.... A whole number keeps its ".0", very large and very small values
  // take an exponent, and infinity and NaN, which JSON cannot express, become null.
  const Case cases[] = {
      {0.55f, "0.55"},
      {0.85f, "0.85"},
      {1.0f, "1.0"},
      {3.2e-5f, "0.000032"},
      {0.0f, "0.0"},
      {-2.5f, "-2.5"},
      {1e20f, "1e20"},
      {1.5e-7f, "1.5e-7"},
      {123456.0f, "123456.0"},
      {0.1f, "0.1"},
      {3.4028235e38f, "3.4028235e38"},
      {std::numeric_limits<float>::infinity(), "null"},
      {std::nanf(""), "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    json::append_float(out, c.v);
    EXPECT_EQ(out, c.want);
    // Infinity and NaN are skipped because null no longer holds the number, and NaN would not
    // equal itself anyway.
    if (std::isfinite(c.v)) {
      float back = 0;
      ASSERT_TRUE(json::read_json(*std::make_unique<json::TextReader>(out), back));
      EXPECT_EQ(back, c.v) << out;
    }
  }
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControls) {
  EXPECT_EQ(json::to_text(std::string("a\n\"甲方\"\\\x1f\x7f/\u2028\t\b\f\r")),
            "\"a\\n\\\"甲方\\\"\\\\\\u001f\x7f/\u2028\\t\\b\\f\\r\"");
  // Invalid UTF-8 never reaches the output: each maximal invalid subpart becomes U+FFFD.
  const char* kInvalid[] = {"a\xFF",        "\xC0\x80",         "\xE0\x80\x80",
                            "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE7\x94",
                            "\xF0\x9F\x98", "\x80\"",           "\xE7\x94\xB2\xC2"};
  for (const char* bad : kInvalid) {
    const std::string out = json::to_text(std::string(bad));
    EXPECT_EQ(out, json::to_text(utf8_lossy(bad))) << bad;
    EXPECT_TRUE(is_valid_utf8(out)) << bad;
  }
  EXPECT_EQ(json::to_text(std::string("a\xFF")), "\"a\xEF\xBF\xBD\"");
  EXPECT_EQ(json::to_text(std::string("\xF0\x9F\x98\x80\xE7\x94\xB2")), "\"😀甲\"");
}

TEST(JsonText, StringsRoundTripThroughWriterAndReader) {
  std::string all;
  // Starts at 1, leaving NUL to a text of its own below, which needs the length constructor
  // because a literal would end at the NUL.
  for (int c = 1; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  all += "甲方\u2028😀 tail after escapes";
  const std::vector<std::string> texts = {all, "plain", "", "a\\\"b", std::string(1, '\0') + "x"};
  auto back = json::from_text<std::vector<std::string>>(json::to_text(texts, json::Layout::pretty));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, texts);
  auto escaped = json::from_text<std::string>(R"("ab\"cd\\ef\/gh\u0041")");
  ASSERT_TRUE(escaped) << escaped.error();
  EXPECT_EQ(*escaped, "ab\"cd\\ef/ghA");
}

TEST(JsonWriter, CompactAndPrettyLayouts) {
  Sample s{"n", 2, 0.85f, Colour::light_green, {}};
  EXPECT_EQ(json::to_text(s),
            R"({"name":"n","count":2,"score":0.85,"colour":"light_green","tags":[]})");
  s.tags = {"a", "b"};
  s.score.reset();
  EXPECT_EQ(json::to_text(s, json::Layout::pretty),
            "{\n  \"name\": \"n\",\n  \"count\": 2,\n  \"score\": null,\n  \"colour\": "
            "\"light_green\",\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ]\n}");
  // An empty list stays on one line even in the pretty layout.
  EXPECT_EQ(json::to_text(std::vector<Sample>{}, json::Layout::pretty), "[]");
  auto back = json::from_text<Sample>(json::to_text(s, json::Layout::pretty));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->tags, s.tags);
}

}  // namespace
}  // namespace qr
