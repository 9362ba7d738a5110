// The three import commands against paths that are not plain, readable, reasonably sized text
// files: each must answer at once with its Chinese context, never block the serial command
// worker or exhaust memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "command_fixture.h"
#include "formats/file_io.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using testing::CommandTest;

class ImportPathsTest : public CommandTest {};

TEST_F(ImportPathsTest, HostilePathsAreRefusedWithTheCommandsContext) {
  const fs::path fifo = root_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, root_ / "link-to-pipe");
  fs::create_directories(root_ / "folder");
  {
    // Sparse: just over the cap without writing 64 MiB.
    const int fd = ::open((root_ / "huge").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxImportFileBytes + 1)), 0);
    ::close(fd);
  }
  {
    const int fd = ::open((root_ / "latin1").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::write(fd, "name = \"\xe9\"", 10), 10);
    ::close(fd);
  }

  struct Path {
    std::string path, cause;
  } paths[] = {
      {fifo.string(), "不是常规文件"},
      {(root_ / "link-to-pipe").string(), "不是常规文件"},
      {"/dev/zero", "不是常规文件"},
      {(root_ / "folder").string(), "这是一个文件夹（错误码 21）"},
      {(root_ / "huge").string(), "文件超过 64 MiB 上限"},
      {(root_ / "latin1").string(), "内容不是有效的 UTF-8 文本"},
  };
  struct Command {
    std::string name, context;
    nlohmann::json extra;
  } commands[] = {
      {"cmd_import_qmap", "读取 .qmap 失败: ", {{"passphrase", "x"}}},
      {"cmd_import_profile_json", "读取词库包文件失败: ", nlohmann::json::object()},
      {"cmd_import_department_toml", "读取 TOML 配置文件失败: ", nlohmann::json::object()},
  };
  for (const auto& c : commands) {
    for (const auto& p : paths) {
      nlohmann::json args = c.extra;
      args["path"] = p.path;
      auto answer = std::async(std::launch::async, [&] { return call(c.name, args); });
      if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << c.name << " blocked on " << p.path;
        // Give the blocked open a writer so the thread can finish.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
      // The file is named first: the user may have tried several.
      EXPECT_EQ(answer.get(), nlohmann::json("无法导入「" + fs::path(p.path).filename().string() +
                                             "」：" + c.context + p.cause))
          << c.name << " " << p.path;
    }
  }
}

}  // namespace
}  // namespace qr
