#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "redactor/onnx_engine/decode.h"

namespace qr {
namespace {

using C = EntityCategory;
using P = ParsedLabel::Prefix;

TEST(OnnxDecodeTest, Windows) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t chunk, overlap;
    std::vector<std::pair<std::size_t, std::size_t>> windows;
  };
  auto with_newline = [](std::size_t n, std::size_t at) {
    std::string s(n, 'x');
    s[at] = '\n';
    return s;
  };
  const Case cases[] = {
      {"empty", "", 380, 60, {}},
      {"exactly one window", std::string(380, 'x'), 380, 60, {{0, 380}}},
      {"one more", std::string(381, 'x'), 380, 60, {{0, 380}, {320, 381}}},
      {"newline at 300",
       with_newline(1000, 300),
       380,
       60,
       {{0, 301}, {241, 621}, {561, 941}, {881, 1000}}},
      {"newline too early", with_newline(1000, 200), 380, 60, {{0, 380}, {320, 700}, {640, 1000}}},
      {"short chunks ignore newlines", with_newline(30, 12), 15, 5, {{0, 15}, {10, 25}, {20, 30}}},
      {"zero chunk counts as one", "abc", 0, 5, {{0, 1}, {1, 2}, {2, 3}}},
      {"chinese counts characters", "王某某在甲公司", 4, 1, {{0, 4}, {3, 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const auto& w : split_overlapping_chunks(c.text, c.chunk, c.overlap)) {
      got.emplace_back(w.start, w.end);
    }
    EXPECT_EQ(got, c.windows);
  }
  const auto w = split_overlapping_chunks("王某某在甲公司", 4, 1);
  EXPECT_EQ(w[1].byte_start, 9u);
  EXPECT_EQ(w[1].byte_end, 21u);
}

TEST(OnnxDecodeTest, Labels) {
  struct Case {
    const char* label;
    P prefix;
    C category;
  };
  const Case cases[] = {
      {"B-PER", P::B, C::person},      {" i-org ", P::I, C::org},
      {"E-Company", P::E, C::org},     {"S_LOC", P::S, C::address},
      {"U-GPE", P::S, C::address},     {"B-PROJECT", P::B, C::project},
      {"PER", P::S, C::person},        {"O", P::outside, C::term},
      {"o", P::outside, C::term},      {"", P::outside, C::term},
      {"B-MISC", P::outside, C::term}, {"BI-PER", P::outside, C::term},
      {"X-PER", P::outside, C::term},  {"B-PER-X", P::outside, C::term},
  };
  for (const auto& c : cases) {
    const auto got = parse_ner_label(c.label);
    EXPECT_EQ(got.prefix, c.prefix) << c.label;
    if (c.prefix != P::outside) {
      EXPECT_EQ(got.category, c.category) << c.label;
    }
  }
  EXPECT_EQ(map_ner_label_to_category(" government "), C::org);
  EXPECT_EQ(map_ner_label_to_category("Name"), C::person);
  EXPECT_FALSE(map_ner_label_to_category("MISC"));
}

TEST(OnnxDecodeTest, BestLabel) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> row;
    std::optional<std::size_t> index;
    float p;
  };
  const Case cases[] = {
      {{0, 0}, 0, 0.5f},                                      // ties: the earlier index
      {{1, 3, 3}, 1, 0.4683105f}, {{nan, 2, -inf}, 1, 1.0f},  // non-finite logits count as zero
      {{inf, 1, 1}, 1, 0.5f},     {{nan, inf}, std::nullopt, 0}, {{-1000, 1000}, 1, 1.0f},
  };
  for (const auto& c : cases) {
    auto best = best_label(c.row.data(), c.row.size());
    ASSERT_EQ(best.has_value(), c.index.has_value());
    if (!best) continue;
    EXPECT_EQ(best->index, *c.index);
    EXPECT_NEAR(best->p, c.p, 1e-6);
  }
}

// Tokens as (start, end, special) in one window, each with a one-hot logit row.
struct Tok {
  uint32_t start, end;
  uint8_t special;
  std::size_t label;
  float strength = 8.0f;
};

std::vector<Span> run(std::string_view text, const std::vector<Tok>& toks,
                      const std::vector<const char*>& names, float min_score = 0.55f,
                      const TextSet& whitelist = {}) {
  std::map<uint64_t, ParsedLabel> labels;
  for (std::size_t i = 0; i < names.size(); ++i) labels[i] = parse_ner_label(names[i]);
  std::vector<uint32_t> starts, ends;
  std::vector<uint8_t> special;
  std::vector<float> logits;
  for (const auto& t : toks) {
    starts.push_back(t.start);
    ends.push_back(t.end);
    special.push_back(t.special);
    for (std::size_t l = 0; l < names.size(); ++l) logits.push_back(l == t.label ? t.strength : 0);
  }
  std::vector<CandidateSpan> out;
  decode_window(text, 0, WindowTokens{starts.data(), ends.data(), special.data()}, toks.size(),
                logits.data(), names.size(), labels, min_score, whitelist, out);
  return deduplicate_candidates(std::move(out));
}

std::vector<std::string> texts(const std::vector<Span>& spans) {
  std::vector<std::string> out;
  for (const auto& s : spans) out.push_back(s.text);
  return out;
}

TEST(OnnxDecodeTest, Decoding) {
  const std::vector<const char*> names = {"O",     "B-PER", "I-PER", "B-ORG",
                                          "I-ORG", "E-ORG", "PER",   "B-MISC"};
  const std::string t = "王某某甲公司";  // 3 bytes per character
  auto tok = [](uint32_t i, std::size_t label) { return Tok{i * 3, i * 3 + 3, 0, label}; };
  struct Case {
    const char* name;
    std::vector<Tok> toks;
    std::vector<std::string> spans;
  };
  const Case cases[] = {
      {"B I I is one person", {tok(0, 1), tok(1, 2), tok(2, 2)}, {"王某某"}},
      {"B-PER then I-ORG: short person dropped, org opened",
       {tok(0, 1), tok(1, 4), tok(2, 4)},
       {"某某"}},
      {"E without an open entity is emitted alone",
       {tok(3, 0), tok(4, 5), tok(5, 5)},
       {"公", "司"}},
      {"B I E", {tok(3, 3), tok(4, 4), tok(5, 5)}, {"甲公司"}},
      {"no prefix: one-character persons vanish", {tok(0, 6), tok(1, 6), tok(2, 6)}, {}},
      {"unknown word ends the entity", {tok(0, 1), tok(1, 2), tok(2, 7), tok(3, 2)}, {"王某"}},
      {"special token closes the entity", {tok(0, 1), Tok{3, 6, 1, 2}, tok(2, 2)}, {}},
      {"empty range closes the entity", {tok(0, 1), Tok{3, 3, 0, 2}, tok(1, 2)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(run(t, c.toks, names)), c.spans);
  }
}

TEST(OnnxDecodeTest, ScoresWhitelistAndMerging) {
  const std::vector<const char*> names = {"O", "B-PER", "I-PER", "S-ORG"};
  // A probability exactly at the threshold counts: equal logits give 0.5 to the first label.
  for (float min_score : {0.5f, 0.5000001f}) {
    const auto tied =
        run("王某", {{0, 3, 0, 0, 0.0f}, {3, 6, 0, 0, 0.0f}}, {"I-PER", "O"}, min_score);
    EXPECT_EQ(texts(tied),
              min_score == 0.5f ? std::vector<std::string>{"王某"} : std::vector<std::string>{});
  }
  // Mean confidence of the tokens.
  const auto spans = run("王某某", {{0, 3, 0, 1}, {3, 6, 0, 2, 2.0f}, {6, 9, 0, 2}}, names);
  ASSERT_EQ(spans.size(), 1u);
  const float p8 = static_cast<float>(std::exp(8.0) / (std::exp(8.0) + 3));
  const float p2 = static_cast<float>(std::exp(2.0) / (std::exp(2.0) + 3));
  EXPECT_FLOAT_EQ(*spans[0].confidence, (p8 + p2 + p8) / 3);

  // Whitelisted candidates go before merging, so a shorter overlapping one may survive.
  std::vector<CandidateSpan> cands;
  const std::string text = " 甲公司 ";
  const TextSet whitelist{"甲公司"};
  EXPECT_FALSE(build_candidate_span(text, 0, 0, 11, C::org, 1, 1, whitelist));
  auto trimmed = build_candidate_span(text, 0, 0, 11, C::org, 1, 1, {});
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(trimmed->text, "甲公司");
  EXPECT_EQ(trimmed->start, 1u);
  EXPECT_EQ(trimmed->end, 10u);
  EXPECT_FALSE(build_candidate_span(text, 0, 2, 5, C::org, 1, 1, {}));     // not a boundary
  EXPECT_FALSE(build_candidate_span(text, 0, 4, 20, C::org, 1, 1, {}));    // past the end
  EXPECT_FALSE(build_candidate_span(text, 0, 0, 1, C::org, 1, 1, {}));     // only white space
  EXPECT_FALSE(build_candidate_span(text, 0, 1, 4, C::person, 1, 1, {}));  // one-character person

  // Equal length and score: the earlier start wins; longer beats higher score.
  auto cand = [](std::size_t s, std::size_t e, float score) {
    return CandidateSpan{"x", s, e, 1, score, C::org};
  };
  auto merged = deduplicate_candidates({cand(3, 6, 0.9f), cand(0, 3, 0.9f), cand(2, 5, 0.9f),
                                        cand(5, 9, 0.6f), cand(7, 9, 0.99f), cand(10, 13, 0.5f),
                                        cand(11, 14, 0.8f)});
  std::vector<std::pair<uint64_t, uint64_t>> got;
  for (const auto& s : merged) got.emplace_back(s.start, s.end);
  EXPECT_EQ(got, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 3}, {5, 9}, {11, 14}}));
}

}  // namespace
}  // namespace qr
