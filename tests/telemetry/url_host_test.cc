#include "telemetry/url_host.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

TEST(ExtractDomain, Table) {
  struct Case {
    const char* url;
    const char* domain;
  } cases[] = {
      {"", "unknown"},
      {"   \u3000", "unknown"},
      {"https://hf-mirror.com/org/repo/resolve/main/model.onnx", "hf-mirror.com"},
      {"http://192.168.1.10:8080/x", "192.168.1.10:8080"},
      {"https://192.168.1.10:443/x", "192.168.1.10"},
      {"http://[::1]:8080/", "[::1]:8080"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "[2001:db8::1:0:0:1]"},
      {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]"},
      {"HTTP://EXAMPLE.COM", "example.com"},
      {"  https://Example.com/a  ", "example.com"},
      {"https://h:443/", "h"},
      {"https://u:p@h/", "h"},
      {"https://例子.测试/", "xn--fsqu00a.xn--0zwm56d"},
      {"http://0x7f.1/", "127.0.0.1"},
      {"http://3232235777/", "192.168.1.1"},
      {"foo://Host.Example/", "Host.Example"},
      {"foo://Host.Example:99/", "Host.Example:99"},
      {"file:///x", ""},
      {"abc/def", "abc"},
      {"not a url://some host/path", "some host"},
      {"not a url://x y://z", "x y"},
      {"mailto:someone", "mailto:someone"},
      {"https:///", ""},
      {"http://256.256.256.256/", "256.256.256.256"},  // not a URL: fallback keeps the text
      {"ftp://user:secret@bad host/x", "bad host"},    // credentials never shown
  };
  for (const auto& c : cases) EXPECT_EQ(extract_domain(c.url), c.domain) << c.url;
}

}  // namespace
}  // namespace qr
