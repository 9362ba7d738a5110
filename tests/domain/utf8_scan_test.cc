#include "domain/utf8_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/plain_run_oracle.h"

namespace qr::json {
namespace {

std::size_t scan(const std::string& s) {
  return plain_run_end(reinterpret_cast<const unsigned char*>(s.data()), 0, s.size());
}
std::size_t oracle(const std::string& s) {
  return testing::plain_run_end_oracle(reinterpret_cast<const unsigned char*>(s.data()), 0,
                                       s.size());
}

// Every case is tried behind 0–17 bytes of ASCII and of Chinese, so each stopping byte and each
// sequence falls on every place of the sixteen-byte window, its edges included.
TEST(PlainRunEnd, AgreesWithTheByteLoopWherePlainTextEnds) {
  const std::vector<std::string> cases = {
      "",
      "合同金额人民币一百二十万元整，双方签字后生效。",
      "甲方\"乙方",
      "甲方\\n乙方",
      std::string("甲方\0乙方", 10),
      "甲方\n乙方\t丙方\x1f丁方\x7f戊方",
      "ASCII only, with / and ' and DEL \x7f",
      "\xe0\xa4\x85\xe0\x80\x80",                          // U+0905, then an overlong sequence
      "\xed\x9f\xbf\xed\xa0\x80",                          // U+D7FF, then a surrogate
      "\xee\x80\x80\xef\xbf\xbf",                          // private use and U+FFFF
      "\xc2\xa9\xc3\x97\xdf\xbf",                          // two-byte characters
      "\xc0\xaf\xc1\xbf",                                  // overlong two-byte
      "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\xf4\x90\x80\x80",  // U+1F600, U+10FFFF, beyond
      "\xf5\x80\x80\x80\xff\xfe",
      "中\x80文",            // a lone continuation byte
      "中\xe6\x96",          // truncated at the end
      "中\xe6\x96文",        // truncated in the middle
      "中\xe6\x96\x87\x87",  // one continuation byte too many
      "中文\xe4\xb8中文中文中文中文中文",
  };
  for (const std::string& body : cases) {
    for (std::size_t pad = 0; pad < 18; ++pad) {
      for (const std::string& unit : {std::string("a"), std::string("中")}) {
        std::string s;
        while (s.size() < pad) s += unit;
        s += body;
        s += std::string(20, 'z');  // room for the window after the case
        EXPECT_EQ(scan(s), oracle(s)) << "pad " << pad << " unit " << unit << " case " << body;
        s.resize(s.size() - 20);
        EXPECT_EQ(scan(s), oracle(s)) << "pad " << pad << " unit " << unit << " case " << body;
      }
    }
  }
}

// Pieces that make up real and broken text, drawn at random.
std::vector<std::string> text_pieces() {
  return {"a",
          "0",
          " ",
          "中",
          "文",
          "，",
          "\"",
          "\\",
          "\n",
          "\x01",
          "\xc2\xa9",
          "\xe0\xa4\x85",
          "\xed\x9f\xbf",
          "\xf0\x9f\x98\x80",
          "\x80",
          "\xe6",
          "\xed\xa0\x80",
          "\xff"};
}

TEST(PlainRunEnd, AgreesWithTheByteLoopOnRandomMixes) {
  const std::vector<std::string> pieces = text_pieces();
  std::mt19937 rng(20261216);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    const int len = static_cast<int>(rng() % 40);
    const bool rare = rng() % 4 == 0;  // mostly clean text, some with every kind of piece
    for (int k = 0; k < len; ++k) {
      const std::size_t pick = rare ? rng() % pieces.size() : rng() % 6;
      s += pieces[pick];
    }
    ASSERT_EQ(scan(s), oracle(s)) << ::testing::PrintToString(s);
  }
}

// The in-place reading of short texts stops where the byte loop does, for texts on both sides of
// sixteen bytes and every piece at every place.
TEST(PlainPrefixEnd, AgreesWithTheByteLoop) {
  const std::vector<std::string> pieces = text_pieces();
  std::mt19937 rng(9161);
  for (int round = 0; round < 40000; ++round) {
    std::string s;
    const bool rare = rng() % 3 == 0;
    const std::size_t want = rng() % 24;
    while (s.size() < want) s += pieces[rare ? rng() % pieces.size() : rng() % 6];
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    ASSERT_EQ(plain_prefix_end(p, s.size()), oracle(s)) << ::testing::PrintToString(s);
  }
  for (const std::string& s :
       {std::string("〔人01〕"), std::string("〔人01〕\n"), std::string("\xe4\xb8"),
        std::string("\xed\xa0\x80"), std::string("a\xe1\x80"), std::string("\xef\xbf\xbf\"")}) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    EXPECT_EQ(plain_prefix_end(p, s.size()), oracle(s)) << ::testing::PrintToString(s);
  }
}

}  // namespace
}  // namespace qr::json
