// Shared by the download tests: a models folder of its own, a recorder of progress reports, and
// a client with short timers pointed at the fake mirror.
#ifndef QR_TESTS_MODELS_DOWNLOAD_FIXTURE_H_
#define QR_TESTS_MODELS_DOWNLOAD_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "models/download_transfer.h"
#include "support/fake_mirror.h"

namespace qr::testing {

class DownloadTest : public ::testing::Test {
 protected:
  DownloadTest() : models_(std::filesystem::temp_directory_path() / ("qr-dl-" + new_uuid_v4())) {
    std::filesystem::create_directories(models_);
  }
  ~DownloadTest() override {
    std::error_code ec;
    std::filesystem::remove_all(models_, ec);
  }

  net::HttpClientOptions client_options(const std::string& ca_pem = {}) const {
    net::HttpClientOptions o;
    // Short enough for the stall cases, long enough for a loaded machine.
    o.idle_timeout = std::chrono::milliseconds(1500);
    o.connect_timeout = std::chrono::milliseconds(2000);
    o.test_ca_pem = ca_pem;
    return o;
  }

  ProgressCallback recorder() {
    return [this](const ModelDownloadProgress& p) {
      std::lock_guard lock(mu_);
      events_.push_back(p);
    };
  }
  std::vector<ModelDownloadProgress> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  void clear_events() {
    std::lock_guard lock(mu_);
    events_.clear();
  }

  static void write_file(const std::filesystem::path& p, std::string_view bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
  }
  static std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  ProxyEnvCleared no_proxy_;
  std::filesystem::path models_;
  std::mutex mu_;
  std::vector<ModelDownloadProgress> events_;
};

}  // namespace qr::testing

#endif  // QR_TESTS_MODELS_DOWNLOAD_FIXTURE_H_
