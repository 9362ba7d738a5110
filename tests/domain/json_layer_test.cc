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
  std::uint32_t count = 7;
  std::optional<float> score;
  Colour colour = Colour::red;
  std::vector<std::string> tags;
};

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
  w.field("score", s.score);
  w.field("colour", s.colour);
  w.field("tags", s.tags);
  w.end_object();
}

std::string text_error(std::string_view text) {
  auto r = json::from_text<Sample>(text);
  return r ? std::string("(ok)") : r.error();
}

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
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[\"a\",", "EOF while parsing a value at line 1 column 5"},
      {"{\"name\":\"a\",\"tags\":[\"x\"", "EOF while parsing a list at line 1 column 23"},
      {"{\"name\":\"a\"", "EOF while parsing an object at line 1 column 11"},
      {"{\"name\":\"ab", "EOF while parsing a string at line 1 column 11"},
      {"x", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{\"name\":nul}", "expected ident at line 1 column 12"},
      {"{\"name\" \"a\"}", "expected `:` at line 1 column 9"},
      {"[\"a\" 7]", "expected `,` or `]` at line 1 column 6"},
      {"{\"name\":\"a\" \"colour\":\"red\"}", "expected `,` or `}` at line 1 column 13"},
      {"{name:1}", "key must be a string at line 1 column 2"},
      {"{\"name\":\"a\",}", "trailing comma at line 1 column 13"},
      {"[\"a\",]", "trailing comma at line 1 column 6"},
      {"{\"name\":\"a\\q\"}", "invalid escape at line 1 column 12"},
      {"{\"name\":\"\\ud800x\"}", "lone leading surrogate in hex escape at line 1 column 16"},
      {"{\"name\":\"\xFF\"}", "invalid unicode code point at line 1 column 10"},
      {"{\"name\":\"a\\n\xED\xA0\x80\"}", "invalid unicode code point at line 1 column 13"},
      {"{\"count\":01}", "invalid number at line 1 column 11"},
      {"{\"count\":-}", "invalid number at line 1 column 11"},
      {"{\"count\":1e999}", "number out of range at line 1 column 14"},
      {"{\"name\":\"a\nb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{\"name\":\"a\",\"colour\":\"red\"} x", "trailing characters at line 1 column 29"},
      {"{\"name\":\"a\",\"name\":\"b\",\"colour\":\"red\"}",
       "duplicate field `name` at line 1 column 19"},
      {"{\"colour\":\"red\"}", "missing field `name` at line 1 column 16"},
      {"{\"name\":\"a\"}", "missing field `colour` at line 1 column 12"},
      {"{\"name\":5}", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {"{\"name\":true}", "invalid type: boolean `true`, expected a string at line 1 column 12"},
      {"{\"name\":null}", "invalid type: null, expected a string at line 1 column 12"},
      {"{\"name\":[]}", "invalid type: sequence, expected a string at line 1 column 9"},
      {"{\"name\":{}}", "invalid type: map, expected a string at line 1 column 9"},
      {"{\"name\":1.5}",
       "invalid type: floating point `1.5`, expected a string at line 1 column 11"},
      {"{\"name\":\"a\",\"count\":1.0}",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 23"},
      {"{\"name\":\"a\",\"count\":-1}",
       "invalid value: integer `-1`, expected u32 at line 1 column 22"},
      {"{\"name\":\"a\",\"count\":4294967296}",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
      {"{\"name\":\"a\",\"count\":null}", "invalid type: null, expected u32 at line 1 column 24"},
      {"{\"name\":\"a\",\"score\":\"0.9\"}",
       "invalid type: string \"0.9\", expected f32 at line 1 column 25"},
      {"{\"name\":\"a\",\"tags\":\"x\"}",
       "invalid type: string \"x\", expected a sequence at line 1 column 22"},
      {"{\"name\":\"a\",\"colour\":\"Red\"}",
       "unknown variant `Red`, expected one of `red`, `light_green`, `blue` at line 1 column 26"},
      {"{\"name\":\"a\",\"colour\":5}",
       "invalid type: integer `5`, expected enum Colour at line 1 column 22"},
      {"{\"name\":\"a\",\"colour\":{\"red\":1}}",
       "invalid type: integer `1`, expected unit variant at line 1 column 29"},
      {"{\"name\":\"a\",\"colour\":{}}",
       "invalid length 0, expected map with a single key at line 1 column 23"},
      {"\"a\"", "invalid type: string \"a\", expected struct Sample at line 1 column 3"},
      {"[\"a\"]", "invalid length 1, expected struct Sample with 5 elements at line 1 column 5"},
      {"[\"a\",1,null,\"red\",[],9]",
       "invalid length 6, expected struct Sample with 5 elements at line 1 column 23"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error(c.text), c.want) << c.text;
}

// Skipping checks strings without unescaping them: the same texts are refused with the same
// words and places as when they are read, and the accepted ones span the same text.
TEST(JsonText, SkippingRefusesWhatReadingRefuses) {
  const char* const strings[] = {
      R"("plain 中文")",       R"("a\nb\"c\\d\/e\u4e2d\ud83d\ude00")",
      R"("bad \x escape")",    R"("\u12")",
      R"("\ud800 alone")",     R"("\ud800\u0041")",
      R"("\udc00")",           "\"ctl \\n then \x01\"",
      "\"\\t then \xe6\x96\"", "\"\\u00e9 then end",
  };
  for (const char* s : strings) {
    for (const std::string& text :
         {std::string(s), "[1," + std::string(s) + "]", R"({"k":)" + std::string(s) + "}"}) {
      json::TextReader skipping(text);
      auto skipped = skipping.next_raw();
      json::TextReader reading(text);
      Status read = reading.skip();  // the top level, then each value read whole below
      json::TextReader values(text);
      auto first = values.next();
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
          if (!*more) break;
          auto v = values.next();
          if (!v) {
            decoded = Err(v.error());
            break;
          }
        }
      }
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
  auto nested = [](int depth) {
    return "{\"name\":\"a\",\"colour\":\"red\",\"x\":" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  EXPECT_EQ(text_error(nested(127)), "(ok)");
  EXPECT_EQ(text_error(nested(128)), "recursion limit exceeded at line 1 column 158");
  // Deep nesting never recurses on the stack.
  EXPECT_NE(text_error("{\"x\":" + std::string(100000, '[')).find("recursion limit exceeded"),
            std::string::npos);
}

TEST(JsonText, ReadsAllFormsAndPositionsCountLines) {
  auto r = json::from_text<Sample>(
      " {\"tags\":[\"\\u7532\\n\",\"\\ud83d\\ude00\"],\"extra\":{\"a\":[1,{\"b\":null}]},"
      "\"name\":\"n\",\"colour\":{\"light_green\":null},\"score\":1} \n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->name, "n");
  EXPECT_EQ(r->count, 7u);
  EXPECT_EQ(r->score, 1.0f);
  EXPECT_EQ(r->colour, Colour::light_green);
  EXPECT_EQ(r->tags, (std::vector<std::string>{"甲\n", "😀"}));

  auto a = json::from_text<Sample>("[\"n\",3,0.55,\"blue\"]");
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->count, 3u);
  EXPECT_EQ(a->score, 0.55f);
  EXPECT_EQ(a->colour, Colour::blue);

  EXPECT_EQ(text_error("{\n  \"name\": \"a\",\n  \"count\": true\n}"),
            "invalid type: boolean `true`, expected u32 at line 3 column 15");
}

TEST(JsonValue, LastDuplicateWinsAndErrorsHaveNoPlace) {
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
  EXPECT_EQ(json::to_text(std::vector<Sample>{}, json::Layout::pretty), "[]");
  auto back = json::from_text<Sample>(json::to_text(s, json::Layout::pretty));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->tags, s.tags);
}

}  // namespace
}  // namespace qr
