/*
 * Turns a model's download description, an optional custom base address and an optional remote
 * manifest into a plan of files and ordered source URLs, and checks each stage. The small helpers
 * come first: address clean-up, name and path checks, hash normalisation and manifest parsing. The
 * plan tests then combine them. A plan takes one of two shapes: a package with a source list per
 * file, or a single artifact with one list for the whole plan. Bad input is expected to come back
 * as an exact error text and not as a silent fallback.
 */
#include "models/model_sources.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "models/model_adapter.h"

namespace qr {
namespace {

// Reduces a result to one string, so an unexpected success shows up as "OK" in the failure output
// instead of reading an error that is not there.
template <class T>
std::string err_or(const Result<T>& r, std::string ok = "OK") {
  return r ? ok : r.error();
}

TEST(ModelSources, CustomBaseNormalisation) {
  struct Case {
    std::string raw;
    std::string want;  // normalised base, or the error
  } cases[] = {
      {"  HTTPS://example.org/repo//  ", "HTTPS://example.org/repo"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"   ", "自定义下载源地址不能为空"},
      {"ftp://example.org", "自定义下载源地址必须以 http:// 或 https:// 开头"},
      {"example.org", "自定义下载源地址必须以 http:// 或 https:// 开头"},
      {"https:///path", "自定义下载源地址缺少有效主机名"},
      {std::string("https://ex\0ample.org", 20), "自定义下载源地址缺少有效主机名"},
  };
  for (const auto& c : cases) {
    auto r = normalize_custom_source_base_url(c.raw);
    EXPECT_EQ(r ? *r : r.error(), c.want) << c.raw;
  }
  EXPECT_EQ(*custom_manifest_url("http://10.0.0.5:8000/"), "http://10.0.0.5:8000/manifest.json");
  // The convention is base, model id, file name. The file name is trimmed, and the base loses its
  // trailing slash before the parts are joined, so no double slash appears.
  EXPECT_EQ(*custom_convention_artifact_url("https://m.example/r/", "uie", " model.onnx "),
            "https://m.example/r/uie/model.onnx");
  // The id becomes a path segment of the URL, so it is validated before use.
  EXPECT_EQ(custom_convention_artifact_url("https://m.example", "../x", "a.onnx").error(),
            "无效的模型 ID: ../x");
}

TEST(ModelSources, EntryUrlsAndFileNames) {
  const std::string base = "https://m.example/r";
  struct Case {
    std::string entry;
    std::string want;
  } cases[] = {
      {"/uie/pkg.zip", "https://m.example/r/uie/pkg.zip"},
      {"./pkg.zip", "https://m.example/r/./pkg.zip"},
      {"http://other.example/x.onnx", "http://other.example/x.onnx"},
      {"../pkg.zip", "manifest.json 中的相对路径不合法: ../pkg.zip"},
      {"a/../b", "manifest.json 中的相对路径不合法: a/../b"},
      {"a\\b", "manifest.json 中的相对路径不合法: a\\b"},
      {"///", "manifest.json 中的相对路径不合法: ///"},
      {"s3://bucket/x", "manifest.json 中的下载地址协议不受支持: s3://bucket/x"},
      {"https:///x", "manifest.json 中的下载地址缺少有效主机名: https:///x"},
      {" ", "manifest.json 中的下载地址不能为空"},
  };
  // A leading slash means the base and not the root of the host: `/uie/pkg.zip` keeps the `/r` of
  // the base. A full http address replaces the base altogether. Parent segments and backslashes
  // are refused, while a single dot segment is passed on as written.
  for (const auto& c : cases) {
    auto r = resolve_manifest_entry_url(base, c.entry);
    EXPECT_EQ(r ? *r : r.error(), c.want) << c.entry;
  }
  // The length 8 keeps the NUL inside the string; it must cause a refusal and not cut the path
  // short.
  EXPECT_FALSE(resolve_manifest_entry_url(base, std::string("a\0b.onnx", 8)));

  // The query is cut before the extension is looked at. The match ignores case, but the name is
  // returned as spelled.
  EXPECT_EQ(infer_filename_from_url("https://h.example/x/model.ONNX?sig=1"), "model.ONNX");
  // An extension outside the supported model formats gives no name, which leaves the choice to the
  // caller.
  EXPECT_EQ(infer_filename_from_url("https://h.example/x/readme.txt"), std::nullopt);
  EXPECT_EQ(infer_filename_from_url("https://h.example"), std::nullopt);
  EXPECT_EQ(infer_filename_from_url("https://h.example/a/p.zip#frag"), "p.zip");

  // The same name can pass one check and fail the other. `model..onnx` is refused as a file name
  // but accepted as a path, where it is an ordinary segment; `a:b` is the reverse. Empty and
  // single dot segments fail as paths.
  struct NameCase {
    std::string name;
    bool file_ok;
    bool path_ok;
  } names[] = {{"model.onnx", true, true}, {"model..onnx", false, true},
               {" . ", false, false},      {"onnx/model.onnx", false, true},
               {"a//b", false, false},     {"./a", false, false},
               {"a:b", true, false},       {"/a", false, false},
               {"a\\b", false, false},     {std::string("a\0.onnx", 7), false, false},
               {"", false, false}};
  for (const auto& n : names) {
    EXPECT_EQ(validate_artifact_filename(n.name).has_value(), n.file_ok) << n.name;
    EXPECT_EQ(validate_relative_artifact_path(n.name).has_value(), n.path_ok) << n.name;
  }
  EXPECT_EQ(validate_artifact_filename("a/b").error(), "无效的模型包文件名: a/b");
  EXPECT_EQ(validate_relative_artifact_path("a//b").error(), "无效的模型包相对路径: a//b");
}

TEST(ModelSources, Sha256Normalisation) {
  const std::string upper(64, 'A');
  // The outer dereference opens the result and the inner one the optional. This keeps three
  // outcomes apart: a valid hash, no hash given, and an error.
  EXPECT_EQ(**normalize_optional_sha256("  " + upper + " "), std::string(64, 'a'));
  EXPECT_EQ(*normalize_optional_sha256(std::nullopt), std::nullopt);
  // A blank field counts as no hash, not as an invalid one.
  EXPECT_EQ(*normalize_optional_sha256(std::string("  ")), std::nullopt);
  EXPECT_EQ(normalize_optional_sha256(std::string(63, 'a')).error(),
            "无效的 SHA-256 校验值: " + std::string(63, 'a'));
  // This one has the right length, 63 + 1 = 64, so the letter g alone makes it invalid.
  EXPECT_FALSE(normalize_optional_sha256(std::string(63, 'a') + "g"));
}

TEST(ModelSources, ManifestParsing) {
  // Unknown fields at both levels and trailing blanks are accepted, and a missing version reads as
  // 1. The three model entries give two models because `uie` is repeated.
  auto m = parse_remote_manifest(
      R"({"models":{"uie":{"url":"/u.onnx","bytes":5,"x":1},"uie":{"sha256":null},"lfm25":{}},"extra":true}  )");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, 1u);
  ASSERT_EQ(m->models.size(), 2u);
  EXPECT_FALSE(m->models.at("uie").url);  // the last entry of a repeated id wins
  EXPECT_TRUE(parse_remote_manifest("{}"));
  // Unlike a repeated model id, a repeated field of the manifest itself is an error. Just the
  // start of the message is compared, since more text may follow it.
  auto dup = parse_remote_manifest(R"({"version":1,"version":2})");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().rfind("解析远端 manifest.json 失败: 字段 version 重复", 0), 0u)
      << dup.error();
  // Blanks may follow the closing brace, other text may not.
  EXPECT_FALSE(parse_remote_manifest(R"({"models":{}} x)"));
  // Sizes are unsigned, so a negative number fails the parse instead of wrapping to a huge one.
  EXPECT_FALSE(parse_remote_manifest(R"({"models":{"uie":{"bytes":-1}}})"));
}

TEST(ModelSources, BuiltinPlans) {
  const auto uie = *builtin_model_download_spec("uie");
  auto plan = resolve_download_plan(uie, std::nullopt, std::nullopt);
  ASSERT_TRUE(plan) << plan.error();
  // In a package plan the sources belong to the files and the list of the plan stays empty.
  EXPECT_TRUE(plan->sources.empty());
  ASSERT_EQ(plan->files.size(), 3u);
  EXPECT_EQ(plan->expected_bytes, 102899812u);
  for (const auto& f : plan->files) {
    // Two built-in sources per file, with the mirror at priority 1 ahead of the second one.
    ASSERT_EQ(f.sources.size(), 2u);
    EXPECT_EQ(f.sources[0].priority, 1);
    EXPECT_EQ(f.sources[1].priority, 2);
  }
  EXPECT_EQ(plan->files[0].sources[0].url,
            std::string(hf_mirror_endpoint()) +
                "/Kestrune/firm-redact-uer-cluener2020-int8/resolve/main/model.int8.onnx");
  // A blank base is the same as none: the plan succeeds with the built-in sources.
  const auto lfm = resolve_download_plan(*builtin_model_download_spec("lfm25"), "  ", std::nullopt);
  ASSERT_TRUE(lfm);
  // The local path and the remote path may differ: the file sits in an `onnx` folder on the server
  // but directly in the package folder here.
  EXPECT_EQ(lfm->files[0].relative_path, "model_quantized.onnx");
  EXPECT_NE(lfm->files[0].sources[1].url.find("/resolve/main/onnx/model_quantized.onnx"),
            std::string::npos);

  // With a custom base every file gets the base first.
  auto custom = resolve_download_plan(uie, " http://127.0.0.1:9/r/ ", std::nullopt);
  ASSERT_TRUE(custom);
  EXPECT_EQ(custom->files[1].sources[0].url, "http://127.0.0.1:9/r/uie/tokenizer.json");
  EXPECT_EQ(custom->files[1].sources[0].label, "自定义源");
  // The custom source comes in front of the two built-in ones and does not replace them, so 1 + 2
  // = 3.
  EXPECT_EQ(custom->files[1].sources.size(), 3u);

  // Two different refusals: the baseline never needs a download, while `aiguard` has no built-in
  // source and becomes available once a custom base is set, as the plan below shows.
  EXPECT_EQ(err_or(resolve_download_plan(*builtin_model_download_spec("tessfold"), std::nullopt,
                                         std::nullopt)),
            "内置基线模型无需下载");
  EXPECT_EQ(err_or(resolve_download_plan(*builtin_model_download_spec("aiguard"), std::nullopt,
                                         std::nullopt)),
            "模型 aiguard 暂无公开直链，请使用「手动导入」或在下载源设置中配置自定义镜像/内网源");
  auto ag = resolve_download_plan(*builtin_model_download_spec("aiguard"), "https://m.example",
                                  std::nullopt);
  ASSERT_TRUE(ag);
  EXPECT_EQ(ag->sources.size(), 1u);
  EXPECT_EQ(ag->sources[0].url, "https://m.example/aiguard/aiguard-0.6b-pii-q4.gguf");
  // A malformed base fails the plan even though `uie` has working built-in sources.
  EXPECT_EQ(err_or(resolve_download_plan(uie, "ftp://x", std::nullopt)),
            "自定义下载源地址必须以 http:// 或 https:// 开头");
}

// The file name comes from the manifest's `filename` or from the URL. `/x/readme` has no model
// extension, so the second case falls back to the artifact name of the built-in description. The
// third has no URL and gets the conventional address, base plus id plus file name.
TEST(ModelSources, ManifestEntryMakesSingleFilePlan) {
  const auto uie = *builtin_model_download_spec("uie");
  struct Case {
    const char* manifest;
    std::string url;
    std::string file;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {R"({"models":{"uie":{"url":"/x/pkg.zip"}}})", "https://m.example/r/x/pkg.zip", "pkg.zip",
       std::nullopt},
      {R"({"models":{"uie":{"url":"/x/readme"}}})", "https://m.example/r/x/readme",
       "model.int8.onnx", std::nullopt},
      {R"({"models":{"uie":{"filename":"m.onnx","bytes":7}}})", "https://m.example/r/uie/m.onnx",
       "m.onnx", 7},
  };
  for (const auto& c : cases) {
    auto plan =
        resolve_download_plan(uie, "https://m.example/r", *parse_remote_manifest(c.manifest));
    ASSERT_TRUE(plan) << c.manifest << plan.error();
    // A manifest entry turns the three-file package of `uie` into a single artifact, so the file
    // list must be empty.
    EXPECT_TRUE(plan->files.empty());
    ASSERT_GE(plan->sources.size(), 1u);
    EXPECT_EQ(plan->sources[0].url, c.url);
    EXPECT_EQ(plan->sources[0].label, "自定义源 (manifest.json)");
    EXPECT_EQ(plan->artifact_filename, c.file);
    // Size and hash come from the manifest alone. Where it gives none they stay unset, because the
    // built-in values describe a different set of files.
    EXPECT_EQ(plan->expected_bytes, c.bytes);
    EXPECT_EQ(plan->expected_sha256, std::nullopt);
  }
  // A manifest without a custom base is not consulted.
  auto plan =
      resolve_download_plan(uie, std::nullopt, *parse_remote_manifest(R"({"models":{"uie":{}}})"));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->files.size(), 3u);
  // An invalid hash in the manifest fails the whole plan; it is not treated as missing.
  EXPECT_FALSE(resolve_download_plan(
      uie, "https://m.example", *parse_remote_manifest(R"({"models":{"uie":{"sha256":"zz"}}})")));
}

TEST(ModelSources, MultiFileEdgeCases) {
  ModelDownloadSpec spec;
  spec.model_id = "pkg";
  spec.artifact_filename = "model.onnx";
  spec.builtin_sources_enabled = true;
  const auto src = hf_dual_sources("o/r", "f");
  // The sizes max - 1 and 5 do not fit into 64 bits together. The total has to stop at the
  // maximum, where plain addition would wrap round to 3.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  spec.files = {{"model.onnx", std::nullopt, max - 1, src}, {"config.json", std::nullopt, 5, src}};
  auto plan = resolve_download_plan(spec, std::nullopt, std::nullopt);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->expected_bytes, max);
  // Same URL for both sources of a file is taken once.
  EXPECT_EQ(plan->files[0].sources.size(), 2u);

  spec.files.push_back({"config.json", std::nullopt, 1, src});
  EXPECT_EQ(err_or(resolve_download_plan(spec, std::nullopt, std::nullopt)),
            "模型 pkg 的多文件清单包含重复路径: config.json");
  // The duplicate has to go first, or its error would hide the one expected next.
  spec.files.pop_back();
  // With neither a source nor a size, this file fails without a custom base. With one, the base
  // supplies its URL, but the total can no longer be added up.
  spec.files.push_back({"extra.json", std::nullopt, std::nullopt, {}});
  spec.expected_bytes = 42;
  EXPECT_EQ(err_or(resolve_download_plan(spec, std::nullopt, std::nullopt)),
            "模型 pkg 的文件 extra.json 暂无可用下载源");
  auto with_base = resolve_download_plan(spec, "https://m.example", std::nullopt);
  ASSERT_TRUE(with_base);
  EXPECT_EQ(with_base->expected_bytes, 42u);  // one size unknown: the package's declared total
  // The base stays set in this call, so `extra.json` has a source and the bad path is what fails.
  spec.files.push_back({"../x", std::nullopt, 1, src});
  EXPECT_EQ(err_or(resolve_download_plan(spec, "https://m.example", std::nullopt)),
            "无效的模型包相对路径: ../x");
}

TEST(ModelSources, DownloadAvailableOnCatalogue) {
  for (const std::optional<std::string>& base :
       {std::optional<std::string>(), std::optional<std::string>("   "),
        std::optional<std::string>("https://m.example")}) {
    // Built anew for each base because the next call changes the rows in place.
    auto rows = default_model_definitions();
    apply_download_manifest_to_catalog(rows, base);
    // True for the last base only; the missing and the blank one must behave alike.
    const bool custom = base && base->find("https") == 0;
    EXPECT_FALSE(rows[0].downloadAvailable);
    EXPECT_TRUE(rows[1].downloadAvailable);
    // Row 2 depends on the custom base. Rows 1 and 3 can be downloaded without it, and row 0 not
    // even with it.
    EXPECT_EQ(rows[2].downloadAvailable, custom);
    EXPECT_TRUE(rows[3].downloadAvailable);
    EXPECT_EQ(rows[1].expectedBytes, 102899812u);
  }
}

TEST(ModelSources, CredentialsStrippedFromStoredUrl) {
  EXPECT_EQ(url_without_credentials("https://user:pw@h.example:8443/a/b?x=1"),
            "https://h.example:8443/a/b?x=1");
  // An `@` after the first slash of the path is part of the path, so this address stays unchanged.
  EXPECT_EQ(url_without_credentials("https://h.example/a@b"), "https://h.example/a@b");
  // A user name without a password is removed too, and no slash is added where the address had
  // none.
  EXPECT_EQ(url_without_credentials("http://u@h"), "http://h");
}

}  // namespace
}  // namespace qr
