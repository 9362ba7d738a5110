/*
 * Checks the application context and the parts it rests on: the fixed configuration, version
 * texts, the page's content policy and the lookup of embedded assets. Two tests cover the thread
 * that builds the context, one for its stack size and one for how the process ends when the build
 * throws.
 */
#include "app/app_context.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

TEST(AppConfig, CarriesTheFixedValues) {
  auto c = build_app_config();
  ASSERT_TRUE(c);
  EXPECT_EQ(semver_text(c->version), "0.3.0");
  EXPECT_EQ(c->product_title, "栖砚文档脱敏专家");
  // The size is in bytes: 8 characters of 3 UTF-8 bytes each make 24.
  EXPECT_EQ(c->product_title.size(), 24u);
  EXPECT_EQ(c->identifier, "com.orvane.redaction");
  EXPECT_EQ(c->window.label, "main");
  EXPECT_EQ(c->window.width, 1320);
  EXPECT_EQ(c->window.min_height, 680);
  EXPECT_EQ(c->csp.size(), 74u);
  EXPECT_EQ(c->icons.size(), 5u);
}

TEST(SemVer, ParsesAndPrints) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"0.3.0", true},
               {"1.2.3-rc.1+build.5", true},
               {"10.20.30", true},
               {"1.2", false},
               {"01.2.3", false},
               {"1.2.3-", false},
               {"1.2.3-01", false},
               {"1.2.3.4", false},
               {"", false},
               {"a.b.c", false},
               {"1.2.3-alpha..1", false}};
  // An accepted text must also print back unchanged, so the pre-release and build parts have to
  // survive parsing.
  for (const auto& c : cases) {
    auto v = parse_semver(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (v) {
      EXPECT_EQ(semver_text(*v), c.text);
    }
  }
}

TEST(AppContext, PagePolicyCarriesTheInlineScriptHashes) {
  auto plain = build_app_context(EmbeddedAssets{});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->page_csp,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "script-src 'self'");
  EmbeddedAssets assets{};
  assets.inline_script_hashes = "'sha256-abc='";
  auto hashed = build_app_context(assets);
  // The hashes are added at the end of the policy, which works because script-src is its last
  // directive.
  EXPECT_TRUE(hashed->page_csp.ends_with("; script-src 'self' 'sha256-abc='"));
}

TEST(AppContext, BuiltOnItsOwnThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  // The callback runs on the thread under test, so pthread_self() names that thread and not the
  // test's own. `stack` is captured by reference and read after the call has returned.
  AppContext ctx = build_context_on_thread(EmbeddedAssets{}, [&](const EmbeddedAssets& a) {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return build_app_context(a);
  });
  EXPECT_EQ(semver_text(ctx.config.version), "0.3.0");
  EXPECT_EQ(stack, kContextThreadStack);
}

TEST(AppContextDeathTest, AFailedBuildExitsWith101AndOneLine) {
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run. The
  // builder throws instead of returning an Err, and the last argument is matched against the
  // child's stderr.
  EXPECT_EXIT(build_context_on_thread(EmbeddedAssets{},
                                      [](const EmbeddedAssets&) -> Result<AppContext> {
                                        throw std::runtime_error("boom");
                                      }),
              ::testing::ExitedWithCode(101), "generated application context failed");
}

// Covers an exact path, a missing ".html", a directory's index page and a percent-encoded name.
// Whatever matches no file gets "/index.html", including a broken escape and a path with encoded
// dots.
TEST(Assets, ResolvesRequestPathsWithTheFallbacks) {
  static const unsigned char kByte[] = {0};
  const EmbeddedFile files[] = {
      {"/index.html", "text/html", kByte, 1},
      {"/assets/index-abc12345.js", "text/javascript", kByte, 1},
      {"/docs.html", "text/html", kByte, 1},
      {"/guide/index.html", "text/html", kByte, 1},
      {"/a b.txt", "text/plain", kByte, 1},
  };
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/assets/index-abc12345.js", "/assets/index-abc12345.js"},
      {"/docs", "/docs.html"},
      {"/guide/", "/guide/index.html"},
      {"/guide", "/guide/index.html"},
      {"/a%20b.txt", "/a b.txt"},
      {"/deep/link/inside", "/index.html"},
      {"/%zz", "/index.html"},
      {"/%2e%2e/etc/passwd", "/index.html"},
  };
  for (const auto& c : cases) {
    const EmbeddedFile* f = resolve_asset(files, c.request);
    ASSERT_NE(f, nullptr) << c.request;
    EXPECT_EQ(f->path, c.served) << c.request;
  }
  // With no files there is no index page to fall back on, so the result is null.
  EXPECT_EQ(resolve_asset({}, "/"), nullptr);
}

// Three escapes can form one UTF-8 character. A "%" without two hex digits after it stays in the
// text as written.
TEST(Assets, PercentDecodingKeepsBrokenEscapes) {
  EXPECT_EQ(percent_decode("%E6%A0%96"), "栖");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%g1x"), "%g1x");
}

}  // namespace
}  // namespace qr
