/*
 * Streams a model file from its sources into a partial file, checks it and hands it to the
 * installer. execute_download_plan drives the stages: try_sources_in_order walks the sources,
 * download_from_source makes the requests, and verify_downloaded_part checks the size and hash
 * before stage_and_install_artifact runs. The partial file is the state they share, also between
 * runs: its size on disk decides where the next request resumes. Outcomes travel upward as a
 * variant, where a failure moves on to the next source and a completion, cancellation or reached
 * limit ends the run.
 */
#include "models/download_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <charconv>
#include <system_error>
#include <vector>

#include "base/file_io.h"
#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/file_io.h"
#include "models/model_adapter.h"
#include "net/http_status.h"
#include "telemetry/telemetry.h"

namespace qr {
namespace fs = std::filesystem;
namespace {

// Bytes from 0x80 up are refused whether char is signed (they compare below 0x20) or unsigned
// (they compare above 0x7E).
bool printable_ascii_or_tab(std::string_view s) {
  for (const char c : s) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

// The first byte position of "bytes F-L/T", when there is one.
std::optional<std::uint64_t> content_range_start(std::string_view value) {
  std::string_view v = trim(value);
  if (!v.starts_with("bytes")) return std::nullopt;
  v.remove_prefix(5);
  v = trim(v);
  std::uint64_t start = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), start);
  if (ec != std::errc() || end == v.data() || end == v.data() + v.size() || *end != '-') {
    return std::nullopt;
  }
  return start;
}

// Closes the partial file on each way out of an attempt. Keep it uncopied: a copy would close the
// same descriptor twice.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The size a file may reach on disk in this response, and what to say past it.
struct WriteCap {
  std::uint64_t bytes = 0;
  std::string refusal;
};

// The smaller of the ceiling (for a file of unknown size; `base` bytes of the model are already
// on disk) and the room the volume has beyond its reserve, given `on_disk` bytes of the file.
std::optional<WriteCap> write_cap(const DownloadContext& ctx, const PartTarget& target,
                                  std::uint64_t on_disk) {
  const DownloadLimits& limits = ctx.limits;
  std::optional<WriteCap> cap;
  if (!target.expected_bytes) {
    // The comparison keeps the unsigned difference from wrapping: a ceiling of 8 GiB with 3 GiB in
    // base leaves 5 GiB for this file, and 9 GiB in base leaves 0.
    const std::uint64_t left =
        limits.max_unsized_bytes > target.base ? limits.max_unsized_bytes - target.base : 0;
    cap = WriteCap{left,
                   message("模型下载超过 {} 上限（下载源未给出文件大小），已停止下载并删除临时文件",
                           byte_limit_text(limits.max_unsized_bytes))};
  }
  // An empty free_bytes, or one that returns nothing, drops the disk limit; a file of known size
  // then has no cap.
  const auto free = limits.free_bytes ? limits.free_bytes(target.part.parent_path()) : std::nullopt;
  if (free) {
    const std::uint64_t room = *free > limits.min_free_bytes ? *free - limits.min_free_bytes : 0;
    // Bytes already on disk no longer count as free, so they are added back to get a limit on the
    // file's full size: 100 MiB on disk, 1 GiB free and a 256 MiB reserve allow 100 + 768 = 868
    // MiB.
    const std::uint64_t bytes = on_disk + room;
    if (!cap || bytes < cap->bytes) {
      cap = WriteCap{
          bytes, message("模型目录所在磁盘空间不足（需保留 {} 可用空间），已停止下载并删除临时文件",
                         byte_limit_text(limits.min_free_bytes))};
    }
  }
  return cap;
}

void report(DownloadContext& ctx, std::uint64_t d, std::optional<std::uint64_t> t,
            DownloadStage stage, std::optional<std::string> error = std::nullopt,
            std::uint64_t speed = 0) {
  emit_progress(ctx.progress, ctx.model_id, d, t, speed, stage, std::move(error));
}

}  // namespace

Result<net::HttpClient> build_http_client(net::HttpClientOptions options) {
  auto client = net::HttpClient::create(std::move(options));
  if (!client) return Err(message("初始化 HTTP 下载客户端失败: {}", client.error()));
  return client;
}

fs::path append_part_suffix(const fs::path& path) {
  fs::path out = path;
  out += ".part";
  return out;
}

std::optional<std::uint64_t> parse_content_range_total(std::string_view value) {
  const std::size_t slash = value.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view rest = trim(value.substr(slash + 1));
  // std::from_chars takes no plus sign, so one is dropped first. The rest must be digits to its
  // end: "5000x" gives none.
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t total = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), total);
  if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return total;
}

std::optional<std::uint64_t> volume_free_bytes(const fs::path& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  // f_bavail counts blocks open to unprivileged processes, in units of f_frsize: 1000000 blocks of
  // 4096 bytes give 4096000000.
  return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

std::uint64_t file_size_or_zero(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

// Makes one request, and a second from byte 0 if the answer shows that the bytes on disk can't be
// continued. on_head picks a decision and opens the file, on_body writes to it, and the code after
// get() turns the decision and the way the transfer ended into an outcome.
SourceOutcome download_from_source(DownloadContext& ctx, const ModelDownloadSource& source,
                                   const PartTarget& target) {
  using namespace source_outcome;
  const std::optional<std::uint64_t> t0 = target.expected_bytes;
  bool resume_allowed = true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::uint64_t offset = resume_allowed ? file_size_or_zero(target.part) : 0;
    net::HttpRequest request;
    request.url = source.url;
    if (offset > 0) request.range_from = offset;
    TelemetryState::global().record_outbound_request(kPurposeModelDownload, source.url);
    // A mirror that sends us on to another host (a CDN, say) has the security status list it.
    request.on_redirect = [](const std::string& url) {
      TelemetryState::global().record_outbound_request(kPurposeModelDownload, url);
    };

    // What the head decided, and the stream's state.
    enum class Decision { none, stream, complete, restart, fail, stop_at_limit };
    Decision decision = Decision::none;
    std::string failure;
    Fd part;
    std::optional<std::uint64_t> total;         // T of this file
    std::optional<std::uint64_t> report_total;  // TE: what the stream's reports carry
    std::optional<std::uint64_t> content_length;
    std::uint64_t downloaded = 0;  // D: bytes of this file on disk
    std::uint64_t received = 0;    // R: bytes of this response
    std::uint64_t first_byte = 0;  // S
    bool overshoot = false;
    bool total_from_range = false;  // T was announced by Content-Range
    std::optional<WriteCap> cap;
    ProgressThrottle throttle;

    const auto on_head = [&](const net::HttpResponseHead& head) {
      const long status = head.status;
      if (status == 416 && offset > 0) {
        // A 416 means that the range starts at or past the file's end. With 1000 bytes expected
        // and 1000 on disk nothing is left to fetch; with an unknown or different size the file is
        // fetched anew.
        if (t0 && *t0 == offset) {
          decision = Decision::complete;
        } else {
          decision = Decision::restart;
        }
        return net::HeadAction::stop;
      }
      if (status == 206 && offset > 0) {
        // A range that does not start where we asked cannot be appended: start over.
        if (head.content_range) {
          const auto start = content_range_start(*head.content_range);
          if (start && *start != offset) {
            decision = Decision::restart;
            return net::HeadAction::stop;
          }
        }
        if (head.content_range && printable_ascii_or_tab(*head.content_range)) {
          total = parse_content_range_total(*head.content_range);
          total_from_range = total.has_value();
        }
        // The length of a 206 covers just the rest of the file: 600 announced with 400 on disk
        // make 1000.
        if (!total && head.content_length) total = *head.content_length + offset;
        if (!total) total = t0;
        part.fd = ::open(target.part.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (part.fd < 0) {
          decision = Decision::fail;
          failure = message("打开断点续传临时文件失败: {}", os_error_text(errno));
          return net::HeadAction::stop;
        }
        first_byte = offset;
      } else if (status == 200) {
        total = head.content_length ? head.content_length : t0;
        // A 200 carries the file from its first byte, even if a range was asked for, so the old
        // bytes are cut off first.
        part.fd = ::open(target.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (part.fd < 0) {
          decision = Decision::fail;
          failure = message("创建下载临时文件失败: {}", os_error_text(errno));
          return net::HeadAction::stop;
        }
        first_byte = 0;
      } else {
        decision = Decision::fail;
        failure = message("HTTP 状态异常: {}", net::status_text(status));
        return net::HeadAction::stop;
      }
      // Must follow the open: a 200 has truncated the file by now, so first_byte matches what is
      // on disk.
      cap = write_cap(ctx, target, first_byte);
      if (cap && total && *total > cap->bytes) {
        decision = Decision::stop_at_limit;
        failure = cap->refusal;
        return net::HeadAction::stop;
      }
      decision = Decision::stream;
      content_length = head.content_length;
      downloaded = first_byte;
      // Reports on a package file count the whole package: with base 300 and a file of 200 the
      // total is package_total if known, else 500.
      if (!target.in_package) {
        report_total = total;
      } else if (target.package_total) {
        report_total = target.package_total;
      } else if (total) {
        report_total = target.base + *total;
      }
      report(ctx, target.base + downloaded, report_total, DownloadStage::downloading);
      throttle.start();
      return net::HeadAction::read_body;
    };
    const auto on_body = [&](std::string_view chunk) {
      // Tested before the write, so the file can't outgrow the cap: at 990 bytes with a cap of
      // 1000, a chunk of 10 is written and one of 11 ends the download.
      if (cap && downloaded + chunk.size() > cap->bytes) {
        decision = Decision::stop_at_limit;
        failure = cap->refusal;
        return false;
      }
      if (const int err = write_all_fd(part.fd, chunk); err != 0) {
        decision = Decision::fail;
        failure = message("写入临时文件失败: {}", os_error_text(err));
        return false;
      }
      downloaded += chunk.size();
      received += chunk.size();
      if (auto speed = throttle.on_chunk(chunk.size())) {
        report(ctx, target.base + downloaded, report_total, DownloadStage::downloading,
               std::nullopt, *speed);
      }
      // More than the file can hold: stop here and let verification judge it.
      if (t0 && downloaded > *t0) {
        overshoot = true;
        return false;
      }
      return true;
    };
    const net::HttpResult r = ctx.client.get(request, ctx.token, on_head, on_body);

    if (decision == Decision::stop_at_limit) {
      std::error_code ec;
      fs::remove(target.part, ec);
      return Stopped{failure};
    }
    if (r.end == net::HttpEnd::cancelled) {
      // Before streaming, downloaded and report_total are not filled in yet, so the position comes
      // from the bytes on disk when the request was made.
      if (decision != Decision::stream) {
        if (target.in_package) return Cancelled{target.base + offset, target.package_total};
        return Cancelled{offset, t0};
      }
      return Cancelled{target.base + downloaded, report_total};
    }
    if (decision == Decision::complete) return Completed{source.url, offset, offset};
    if (decision == Decision::restart) {
      std::error_code ec;
      fs::remove(target.part, ec);
      resume_allowed = false;
      continue;
    }
    if (decision == Decision::fail) return Failed{failure};
    if (decision == Decision::none) {
      // Nothing usable arrived: the connection, TLS or the redirects failed.
      return Failed{message("网络请求失败: {}", r.error)};
    }
    // Streamed: the body ended, broke off, or ran past the expected size.
    if (r.end == net::HttpEnd::failed && !r.body_cut_short) {
      return Failed{message("下载流中断: {}", r.error)};
    }
    // Flushed before success is reported, because the caller goes on to verify and install this
    // file.
    if (::fsync(part.fd) != 0) {
      return Failed{message("落盘下载临时文件失败: {}", os_error_text(errno))};
    }
    if (!overshoot) {
      if (content_length && received < *content_length) {
        return Failed{
            message("响应流提前结束（预期 {} 字节，实际接收 {} 字节）", *content_length, received)};
      }
      // Judges a resumed file by its full size. With first_byte 400, a total of 1000 and 500
      // received, downloaded is 900 and the message says 600 expected, 500 received.
      if (total_from_range && downloaded < *total) {
        return Failed{message("响应流提前结束（预期 {} 字节，实际接收 {} 字节）",
                              *total - first_byte, received)};
      }
    }
    const std::uint64_t final_total = report_total.value_or(target.base + downloaded);
    report(ctx, target.base + downloaded, final_total, DownloadStage::downloading, std::nullopt,
           throttle.finish());
    return Completed{source.url, downloaded, total.value_or(downloaded)};
  }
  // Only attempt 0 sends a range, so a second restart cannot happen.
  return Failed{message("HTTP 状态异常: {}", net::status_text(416))};
}

std::string join_source_errors(const std::vector<std::string>& errors) {
  std::string out;
  for (const std::string& e : errors) {
    if (!out.empty()) out += "；";
    out += e;
  }
  return out;
}

SourcesRun try_sources_in_order(DownloadContext& ctx,
                                const std::vector<ModelDownloadSource>& sources,
                                const PartTarget& target,
                                std::optional<std::uint64_t> fallback_total) {
  using namespace source_outcome;
  SourcesRun run;
  for (const ModelDownloadSource& source : sources) {
    if (ctx.token.is_cancelled()) {
      report(ctx, target.base + file_size_or_zero(target.part), fallback_total,
             DownloadStage::cancelled);
      run.cancelled = true;
      return run;
    }
    SourceOutcome outcome = download_from_source(ctx, source, target);
    if (auto* f = std::get_if<Failed>(&outcome)) {
      // The partial file stays, so the next source resumes behind the bytes this one wrote;
      // verification later judges the joined file.
      run.errors.push_back(message("{}: {}", source.label, f->message));
      continue;
    }
    if (auto* c = std::get_if<Cancelled>(&outcome)) {
      report(ctx, c->downloaded, c->total ? c->total : fallback_total, DownloadStage::cancelled);
      run.cancelled = true;
      return run;
    }
    if (auto* stopped = std::get_if<Stopped>(&outcome)) {
      // Another source would only fill the same disk, or stream the same endless file.
      report(ctx, target.base, fallback_total, DownloadStage::error, stopped->message);
      run.stopped = std::move(stopped->message);
      return run;
    }
    run.completed = std::get<Completed>(std::move(outcome));
    return run;
  }
  return run;
}

Result<std::string> verify_downloaded_part(const fs::path& part, const ResolvedDownloadPlan& plan) {
  struct stat st {};
  if (::stat(part.c_str(), &st) != 0) {
    return Err(message("读取下载临时文件失败: {}", os_error_text(errno)));
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0) return Err("下载的模型文件为空");
  // The size costs one stat call, so a wrong length is found before the whole file is read for its
  // hash.
  if (plan.expected_bytes && *plan.expected_bytes != size) {
    return Err(
        message("模型文件大小校验失败：预期 {} 字节，实际 {} 字节", *plan.expected_bytes, size));
  }
  // Computed even when the plan expects no hash, because the caller passes it to the installer as
  // known_sha256.
  auto sha = compute_file_sha256(part);
  if (!sha) return sha;
  if (plan.expected_sha256 && !sha256_text_equal(*plan.expected_sha256, *sha)) {
    return Err(
        message("模型文件 SHA-256 校验不匹配：预期 {}，实际 {}", *plan.expected_sha256, *sha));
  }
  return sha;
}

// Each return is preceded by a closing report of cancelled, error or done. When the sources ended
// in a cancellation or a limit, try_sources_in_order has sent it already.
Result<DownloadModelOutcome> execute_download_plan(const fs::path& models_dir,
                                                   const ResolvedDownloadPlan& plan,
                                                   DownloadContext& ctx) {
  const std::optional<std::uint64_t> t0 = plan.expected_bytes;
  const fs::path folder = models_dir / ".downloads";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    std::string text = message("创建下载缓存目录失败: {}", os_error_text(ec.value()));
    report(ctx, 0, t0, DownloadStage::error, text);
    return Err(std::move(text));
  }
  // The name depends on the model id alone, so a later run resumes the same file, and
  // uninstall_model_in_dir can find it.
  const fs::path part = folder / (plan.model_id + ".part");
  PartTarget target;
  target.part = part;
  target.expected_bytes = t0;
  SourcesRun run = try_sources_in_order(ctx, plan.sources, target, t0);
  if (run.cancelled) return ErrCancelled(kModelDownloadCancelled);
  if (run.stopped) return Err(std::move(*run.stopped));
  if (!run.completed) {
    std::string text =
        message("所有下载源均失败（已保留临时文件供重试）：{}", join_source_errors(run.errors));
    report(ctx, file_size_or_zero(part), t0, DownloadStage::error, text);
    return Err(std::move(text));
  }
  const source_outcome::Completed* done = &*run.completed;
  const std::uint64_t d = done->downloaded;
  const std::uint64_t t = done->total;
  if (ctx.token.is_cancelled()) {
    report(ctx, d, t, DownloadStage::cancelled);
    return ErrCancelled(kModelDownloadCancelled);
  }
  report(ctx, d, t, DownloadStage::verifying);
  auto sha = verify_downloaded_part(part, plan);
  if (!sha) {
    // A part that fails the check is deleted, or the next download would resume from the same bad
    // bytes.
    fs::remove(part, ec);
    report(ctx, d, t, DownloadStage::error, sha.error());
    return Err(sha.error());
  }
  if (ctx.token.is_cancelled()) {
    report(ctx, d, t, DownloadStage::cancelled);
    return ErrCancelled(kModelDownloadCancelled);
  }
  report(ctx, d, t, DownloadStage::extracting);
  ArtifactInstall how;
  how.file_name = plan.artifact_filename;
  how.origin = InstallOrigin::downloaded;
  how.expected_sha256 = plan.expected_sha256;
  how.known_sha256 = *sha;
  how.source_url = done->url;
  how.cancel = &ctx.token;
  // Unless the installer changes this value through the pointer, the partial file survives a
  // failed installation and can be used again.
  InstallFailure failure = InstallFailure::environment;
  how.failure = &failure;
  auto installed = stage_and_install_artifact(models_dir, plan.model_id, part, how);
  if (!installed) {
    // A package refused for what it holds would be refused again from the same partial file,
    // which the next download would take as complete: only a fresh download can mend it.
    if (failure == InstallFailure::package_refused) fs::remove(part, ec);
    const bool cancelled = installed.cancelled();
    report(ctx, d, t, cancelled ? DownloadStage::cancelled : DownloadStage::error,
           cancelled ? std::nullopt : std::optional<std::string>(installed.error()));
    return std::move(installed).failure();
  }
  // The error code is not looked at: a leftover partial file doesn't undo a finished installation.
  fs::remove(part, ec);
  report(ctx, d, t, DownloadStage::done);
  return installed;
}

}  // namespace qr
