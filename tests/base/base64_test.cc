#include "base/base64.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

TEST(Base64, EncodesRfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, coded] : vectors) {
    EXPECT_EQ(base64_encode(plain), coded);
    EXPECT_EQ(base64_decode_strict(coded), std::string(plain));
  }
  const std::string binary("\xff\xfe\x00\x01\xfb", 5);
  EXPECT_EQ(base64_decode_strict(base64_encode(binary)), binary);
}

TEST(Base64, StrictDecodingRejects) {
  const char* bad[] = {
      "Zg",        // padding missing
      "Zg=",       // padding short
      "Zm9v====",  // superfluous padding
      "Zh==",      // unused bits not zero
      "Zm9=",      // unused bits not zero (one pad)
      "Zm 9v",     // whitespace
      "Zm9v\n",    // line break
      "-_8=",      // URL-safe alphabet
      "Z=9v",      // padding inside
      "=Zm9",
  };
  for (const char* text : bad) EXPECT_FALSE(base64_decode_strict(text)) << text;
}

}  // namespace
}  // namespace qr
