/*
 * Fetches the files of a package one after another into `.downloads/{id}`, then builds the
 * installed folder from copies of them. execute_multifile_download_plan drives the work: a file
 * left by an earlier run is checked again and kept, or else it is transferred to a part file,
 * checked and renamed. Each finished file adds a record to a list, which
 * stage_and_install_multifile_package turns into a staging folder with metadata and swaps into
 * place. The download folder is removed only after the install succeeds, so a failed or cancelled
 * run leaves its finished files for the next one.
 */
#include "models/package_download.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "base/message.h"
#include "base/os_error.h"
#include "models/model_adapter.h"
#include "settings/utc_time.h"

namespace qr {
namespace fs = std::filesystem;
namespace {

// Compares against max - b before adding, so the test itself cannot wrap. With b = 10, an `a` of
// max - 5 is above max - 10 and the result is max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// The plan's own total wins over the sum. One file of unknown size makes the whole total unknown,
// because a partial sum would be too small: 100 and 200 give 300, but 100 and an unknown size give
// nothing.
std::optional<std::uint64_t> package_total(const ResolvedDownloadPlan& plan) {
  if (plan.expected_bytes) return plan.expected_bytes;
  std::uint64_t sum = 0;
  for (const ResolvedArtifactFile& f : plan.files) {
    if (!f.expected_bytes) return std::nullopt;
    sum = saturating_add(sum, *f.expected_bytes);
  }
  return sum;
}

std::string os_text(const std::error_code& ec) { return os_error_text(ec.value()); }

// stat() follows links, so a link to a regular file counts. A failed stat() counts as no file,
// which sends the caller on to download it.
bool is_regular_file_followed(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void report(DownloadContext& ctx, std::uint64_t d, std::optional<std::uint64_t> t,
            DownloadStage stage, std::optional<std::string> error = std::nullopt) {
  emit_progress(ctx.progress, ctx.model_id, d, t, 0, stage, std::move(error));
}

}  // namespace

// The size checks come first because they cost nothing, while the hash reads the whole file. An
// absent expectation skips its comparison, but the hash is still computed since the install
// records it. An empty file is refused even when no size was given.
Result<std::pair<std::uint64_t, std::string>> verify_single_artifact_file(
    const fs::path& path, std::optional<std::uint64_t> expected_bytes,
    const std::optional<std::string>& expected_sha256) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return Err(message("读取模型包临时文件失败: {}", os_error_text(errno)));
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0) return Err("下载的模型包文件为空");
  if (expected_bytes && *expected_bytes != size) {
    return Err(
        message("模型包文件大小校验失败：预期 {} 字节，实际 {} 字节", *expected_bytes, size));
  }
  QR_ASSIGN_OR_RETURN(std::string sha, compute_file_sha256(path));
  if (expected_sha256 && !sha256_text_equal(*expected_sha256, sha)) {
    return Err(message("模型包文件 SHA-256 校验不匹配：预期 {}，实际 {}", *expected_sha256, sha));
  }
  return std::pair<std::uint64_t, std::string>(size, std::move(sha));
}

Result<DownloadModelOutcome> stage_and_install_multifile_package(
    const fs::path& models_dir, const std::string& model_id,
    const std::vector<CompletedArtifactFile>& files, const CancellationToken* cancel) {
  QR_ASSIGN_OR_RETURN(const fs::path staging, create_staging_dir(models_dir, model_id));
  // Covers the early returns below; it stays armed until the swap into the model folder has
  // succeeded.
  DirCleanupGuard guard(staging);
  std::error_code ec;
  for (const CompletedArtifactFile& f : files) {
    const fs::path dest = staging / f.relative_path;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return Err(message("创建模型包子目录失败: {}", os_text(ec)));
    // Copied, not moved, so the download folder stays complete and a failed install can be retried
    // without fetching again.
    fs::copy_file(f.final_path, dest, fs::copy_options::overwrite_existing, ec);
    if (ec) return Err(message("复制模型包文件 {} 失败: {}", f.relative_path, os_text(ec)));
  }
  const std::vector<fs::path> weights = find_valid_weight_files(staging);
  if (weights.empty()) return Err("模型包中未包含有效的非空模型包文件（.onnx / .gguf / .bin）");
  const std::string primary = relative_unix_path(staging, weights.front());
  // The match is on the text of the relative path, so `relative_path` must hold the same
  // normalised form that relative_unix_path gives for the staged copy.
  const auto entry = std::ranges::find(files, primary, &CompletedArtifactFile::relative_path);
  if (entry == files.end()) {
    // Cannot happen with validated, unique paths; refuse rather than guess.
    return Err(message("模型包主权重文件 {} 不在已下载文件中", primary));
  }
  InstalledModelMetadata meta;
  meta.modelId = model_id;
  meta.installOrigin = InstallOrigin::downloaded;
  meta.sha256 = entry->sha256;
  // Only the primary file's hash decides the status. Without an expected hash the model is
  // recorded as unverified_custom, even though the download went through.
  meta.verificationStatus =
      entry->expected_sha256 && sha256_text_equal(*entry->expected_sha256, entry->sha256)
          ? VerificationStatus::verified
          : VerificationStatus::unverified_custom;
  meta.primaryFile = primary;
  meta.installedAt = current_utc_iso8601();
  if (entry->source_url) meta.sourceUrl = url_without_credentials(*entry->source_url);
  // Written into staging before the swap, so the model folder arrives together with its record.
  QR_TRY(write_installed_metadata(staging, meta));
  const fs::path model_dir = models_dir / model_id;
  QR_TRY(atomic_replace_dir(staging, model_dir, models_dir / ".staging", model_id, cancel));
  guard.disarm();
  DownloadModelOutcome out;
  out.model_dir = model_dir;
  out.primary_path = model_dir / primary;
  out.metadata = std::move(meta);
  return out;
}

Result<DownloadModelOutcome> execute_multifile_download_plan(const fs::path& models_dir,
                                                             const ResolvedDownloadPlan& plan,
                                                             DownloadContext& ctx) {
  const fs::path q = models_dir / ".downloads" / plan.model_id;
  std::error_code ec;
  fs::create_directories(q, ec);
  if (ec) {
    std::string text = message("创建模型包下载缓存目录失败: {}", os_text(ec));
    report(ctx, 0, plan.expected_bytes, DownloadStage::error, text);
    return Err(std::move(text));
  }
  const std::optional<std::uint64_t> tp = package_total(plan);
  // Bytes of the files finished so far, in plan order; progress within the next file starts from
  // here.
  std::uint64_t base = 0;
  std::vector<CompletedArtifactFile> completed;
  auto fail = [&](std::uint64_t d, std::optional<std::uint64_t> t, std::string text) {
    report(ctx, d, t, DownloadStage::error, text);
    return Err(std::move(text));
  };
  for (const ResolvedArtifactFile& file : plan.files) {
    if (ctx.token.is_cancelled()) {
      report(ctx, base, tp, DownloadStage::cancelled);
      return ErrCancelled(kModelDownloadCancelled);
    }
    auto rel = validate_relative_artifact_path(file.relative_path);
    if (!rel) return fail(base, tp, rel.error());
    const fs::path final_path = q / *rel;
    fs::create_directories(final_path.parent_path(), ec);
    if (ec) return fail(base, tp, message("创建下载子目录失败: {}", os_text(ec)));
    if (is_regular_file_followed(final_path)) {
      // Presence alone is not enough: a file from an earlier run goes through the same size and
      // hash checks as a new one.
      auto ok = verify_single_artifact_file(final_path, file.expected_bytes, file.expected_sha256);
      if (ok) {
        base = saturating_add(base, ok->first);
        report(ctx, base, tp, DownloadStage::downloading);
        // Which source served the earlier run is not recorded here, so the first in the list is
        // noted instead.
        std::optional<std::string> first_url;
        if (!file.sources.empty()) first_url = file.sources.front().url;
        completed.push_back({*rel, final_path, ok->second, file.expected_sha256, first_url});
        continue;
      }
      // The kept file failed its checks, so it is dropped and the code falls through to a new
      // download.
      fs::remove(final_path, ec);
    }
    const fs::path part = append_part_suffix(final_path);
    PartTarget target{.part = part,
                      .expected_bytes = file.expected_bytes,
                      .base = base,
                      .in_package = true,
                      .package_total = tp};
    SourcesRun run = try_sources_in_order(ctx, file.sources, target, tp);
    if (run.cancelled) return ErrCancelled(kModelDownloadCancelled);
    if (run.stopped) return Err(std::move(*run.stopped));
    if (!run.completed) {
      // The part file stays for the next attempt, and its size is counted in the reported
      // progress: 300 finished bytes and 50 partial ones give 350.
      return fail(saturating_add(base, file_size_or_zero(part)), tp,
                  message("文件 {} 所有下载源均失败（已保留临时文件供重试）：{}", *rel,
                          join_source_errors(run.errors)));
    }
    const std::optional<std::string> url = run.completed->url;
    // Checked under its part name, so this function puts only verified content at `final_path`. On
    // a mismatch the part is deleted, otherwise a retry would resume from bad bytes.
    auto verified = verify_single_artifact_file(part, file.expected_bytes, file.expected_sha256);
    if (!verified) {
      fs::remove(part, ec);
      return fail(base, tp, verified.error());
    }
    fs::rename(part, final_path, ec);
    if (ec) {
      return fail(saturating_add(base, verified->first), tp,
                  message("提交已校验临时文件失败: {}", os_text(ec)));
    }
    base = saturating_add(base, verified->first);
    completed.push_back({*rel, final_path, verified->second, file.expected_sha256, url});
  }
  // When the plan gave no total, every file is finished by now and `base` is the real sum.
  const std::uint64_t total = tp.value_or(base);
  if (ctx.token.is_cancelled()) {
    report(ctx, base, total, DownloadStage::cancelled);
    return ErrCancelled(kModelDownloadCancelled);
  }
  report(ctx, base, total, DownloadStage::verifying);
  report(ctx, base, total, DownloadStage::extracting);
  auto installed =
      stage_and_install_multifile_package(models_dir, plan.model_id, completed, &ctx.token);
  if (!installed) {
    // A cancellation passes through unchanged and is reported as cancelled, not as an error.
    if (installed.cancelled()) {
      report(ctx, base, total, DownloadStage::cancelled);
      return installed;
    }
    return fail(base, total, installed.error());
  }
  // The model is already installed, so a failure to clear the download folder is ignored.
  fs::remove_all(q, ec);
  report(ctx, base, total, DownloadStage::done);
  return installed;
}

}  // namespace qr
