/*
 * Drives atomic_write_json on real folders and checks three things after a call: the target's
 * bytes, the names left in the folder and the exact error text. The first tests use the real file
 * system, including paths that cannot work. The later ones pass a FileOps table in which single
 * calls are replaced, so that a full disk, an interrupted call or a failed flush can be produced
 * on demand. Across the failures the rule is the same: the previous target stays as it was and no
 * temporary file remains.
 */
#include "settings/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>

#include "settings/temp_dir.h"

namespace qr {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // The mask drops the file-type bits and keeps permissions with the set-id and sticky bits: a
  // regular file's 0100600 becomes 0600.
  return st.st_mode & 07777;
}

TEST(AtomicWrite, CreatesMissingPrivateFoldersAndLeavesOnlyTheTarget) {
  TempDir dir;
  const auto target = dir / "a/b/settings.json";
  ASSERT_TRUE(
      atomic_write_json(target, JsonFileKind::kPreferences, std::string("{\n  \"x\": 1\n}")));
  EXPECT_EQ(read_file(target), "{\n  \"x\": 1\n}");
  EXPECT_EQ(TempDir::entries(dir / "a/b"), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
  EXPECT_EQ(mode_of(dir / "a/b"), 0700u);
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST(AtomicWrite, ReplacesAnExistingFileAndMakesItPrivate) {
  TempDir dir;
  const auto target = dir / "dictionary.json";
  // The old text is longer than the new "{}", so a write over the old bytes without truncation
  // would leave a tail that the read below finds.
  write_file(target, "old content that is longer than the new one");
  ::chmod(target.c_str(), 0644);
  ASSERT_TRUE(atomic_write_json(target, JsonFileKind::kDictionary, std::string("{}")));
  EXPECT_EQ(read_file(target), "{}");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(TempDir::entries(dir.path()), std::vector<std::string>{"dictionary.json"});
}

TEST(AtomicWrite, BareFileNameIsWrittenInTheCurrentFolder) {
  TempDir dir;
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const Status st = atomic_write_json("p.json", JsonFileKind::kProfile, std::string("[]"));
  // The current folder belongs to the whole process. It is put back before the assertions, since a
  // failing ASSERT returns at once and would leave later tests running inside a removed folder.
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(read_file(dir / "p.json"), "[]");
  EXPECT_EQ(TempDir::entries(dir.path()), std::vector<std::string>{"p.json"});
}

TEST(AtomicWrite, FailuresGiveTheKindsMessageAndLeaveNoTemporaryFile) {
  TempDir dir;
  write_file(dir / "file", "x");
  // These two entries are the obstacles: "file" stands where a parent folder is needed, "folder"
  // stands where the target itself should go.
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::string target;  // relative to the temp folder unless absolute-looking
    JsonFileKind kind;
    std::string message;
  } cases[] = {
      {"", JsonFileKind::kPreferences, "偏好设置路径缺少父目录"},
      {"/", JsonFileKind::kDictionary, "词库配置路径缺少父目录"},
      {"//", JsonFileKind::kProfile, "词库包路径缺少父目录"},
      {"@file/settings.json", JsonFileKind::kPreferences,
       "创建配置目录失败: 文件已存在（错误码 17）"},
      {"@file/sub/d.json", JsonFileKind::kDictionary,
       "创建配置目录失败: 路径中有一项不是文件夹（错误码 20）"},
      {"@file/sub/p.json", JsonFileKind::kProfile,
       "创建词库包目录失败: 路径中有一项不是文件夹（错误码 20）"},
      {"@folder", JsonFileKind::kPreferences,
       "原子替换偏好设置文件失败: 这是一个文件夹（错误码 21）"},
      {"@folder", JsonFileKind::kDictionary,
       "原子替换词库配置文件失败: 这是一个文件夹（错误码 21）"},
      {"@folder", JsonFileKind::kProfile, "原子替换词库包文件失败: 这是一个文件夹（错误码 21）"},
  };
  for (const auto& c : cases) {
    // A leading '@' puts the rest under the temporary folder, so "@file/sub/d.json" becomes
    // "file/sub/d.json" inside it. The other targets, "", "/" and "//", are passed on unchanged
    // because they must fail for want of a parent.
    const std::filesystem::path target =
        c.target.starts_with('@') ? dir / c.target.substr(1) : std::filesystem::path(c.target);
    const Status st = atomic_write_json(target, c.kind, std::string("{}"));
    ASSERT_FALSE(st) << c.target;
    EXPECT_EQ(st.error(), c.message) << c.target;
  }
  // Checked once after the whole loop: a temporary file left by one of the cases, beside or inside
  // "folder", would show up here.
  EXPECT_EQ(TempDir::entries(dir.path()), (std::vector<std::string>{"file", "folder"}));
  EXPECT_TRUE(TempDir::entries(dir / "folder").empty());
  EXPECT_EQ(read_file(dir / "file"), "x");
}

TEST(AtomicWrite, SerializerFailureIsReportedBeforeAnyFileIsOpened) {
  TempDir dir;
  // The text can be given as a function that returns a Result, which lets serialization itself
  // fail. Its error is expected after the kind's own prefix.
  const JsonTextFn failing = []() -> Result<std::string> { return Err("invalid UTF-8"); };
  struct Case {
    JsonFileKind kind;
    const char* message;
  } cases[] = {
      {JsonFileKind::kPreferences, "序列化偏好设置失败: invalid UTF-8"},
      {JsonFileKind::kDictionary, "序列化词库配置失败: invalid UTF-8"},
      {JsonFileKind::kProfile, "序列化词库包失败: invalid UTF-8"},
  };
  for (const auto& c : cases) {
    const Status st = atomic_write_json(dir / "x.json", c.kind, failing);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), c.message);
  }
  EXPECT_TRUE(TempDir::entries(dir.path()).empty());
}

// Real POSIX calls, except the one step a case makes fail.
struct FailingOps {
  // The wrappers below capture this object's address to reach the counters, so an instance must
  // stay where it was built; a copy would go on counting in the first one.
  FileOps ops = posix_file_ops();
  int opens = 0, unlinks = 0;

  FailingOps() {
    auto base = posix_file_ops();
    // The call goes to the separate table in base, not to ops, whose open is this very lambda and
    // would call itself without end.
    ops.open = [this, base](const char* p, int f, mode_t m) {
      ++opens;
      return base.open(p, f, m);
    };
    ops.unlink = [this, base](const char* p) {
      ++unlinks;
      return base.unlink(p);
    };
  }
};

TEST(AtomicWrite, EveryFailingStepRemovesTheTemporaryFile) {
  enum class Step { kOpen, kWrite, kWriteZero, kFlush };
  struct Case {
    Step step;
    JsonFileKind kind;
    std::string message;
  } cases[] = {
      {Step::kOpen, JsonFileKind::kPreferences, "创建临时配置文件失败: 没有访问权限（错误码 13）"},
      {Step::kOpen, JsonFileKind::kDictionary,
       "创建临时词库配置文件失败: 没有访问权限（错误码 13）"},
      {Step::kOpen, JsonFileKind::kProfile, "创建临时词库包文件失败: 没有访问权限（错误码 13）"},
      {Step::kWrite, JsonFileKind::kPreferences, "写入临时配置文件失败: 磁盘空间不足（错误码 28）"},
      {Step::kWrite, JsonFileKind::kDictionary,
       "写入临时词库配置文件失败: 磁盘空间不足（错误码 28）"},
      {Step::kWrite, JsonFileKind::kProfile, "写入临时词库包文件失败: 磁盘空间不足（错误码 28）"},
      {Step::kWriteZero, JsonFileKind::kProfile,
       "写入临时词库包文件失败: 磁盘未接受全部内容（写入 0 字节）"},
      {Step::kFlush, JsonFileKind::kPreferences, "落盘临时配置文件失败: 读写设备出错（错误码 5）"},
      {Step::kFlush, JsonFileKind::kDictionary,
       "落盘临时词库配置文件失败: 读写设备出错（错误码 5）"},
      {Step::kFlush, JsonFileKind::kProfile, "落盘临时词库包文件失败: 读写设备出错（错误码 5）"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // An earlier version of the target is put in place so that a failure can be seen to leave it
    // whole.
    write_file(dir / "t.json", "previous");
    FailingOps f;
    switch (c.step) {
      case Step::kOpen:
        // The comma expression sets errno and then yields -1, as a failing POSIX call does. EACCES
        // is 13 on Linux, the number in the expected message.
        f.ops.open = [](const char*, int, mode_t) { return errno = EACCES, -1; };
        break;
      case Step::kWrite:
        f.ops.write = [](int, const void*, std::size_t) -> ssize_t { return errno = ENOSPC, -1; };
        break;
      case Step::kWriteZero:
        // A write that returns 0 sets no errno, so this case expects the byte count in the message
        // instead of an error number.
        f.ops.write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
        break;
      case Step::kFlush:
        f.ops.fsync = [](int) { return errno = EIO, -1; };
        break;
    }
    const Status st = atomic_write_json(dir / "t.json", c.kind, std::string("{}"), f.ops);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), c.message);
    // One removal is expected for each step, even for a failed open that created nothing.
    EXPECT_EQ(f.unlinks, 1);
    EXPECT_EQ(TempDir::entries(dir.path()), std::vector<std::string>{"t.json"});
    EXPECT_EQ(read_file(dir / "t.json"), "previous");
  }
}

TEST(AtomicWrite, ShortWritesAndInterruptionsAreResumed) {
  TempDir dir;
  FailingOps f;
  const auto base = posix_file_ops();
  int calls = 0, fsyncs = 0;
  f.ops.write = [&](int fd, const void* d, std::size_t n) -> ssize_t {
    // Odd calls write at most 3 bytes and even calls are interrupted. The 32-byte text below thus
    // takes eleven writes, the last of 2 bytes, with ten interruptions between them; some pieces
    // end inside a multi-byte character.
    if (++calls % 2 == 0) return errno = EINTR, -1;
    return base.write(fd, d, std::min<std::size_t>(n, 3));
  };
  // The first two flushes are interrupted and the third is real, hence the count of 3 below.
  f.ops.fsync = [&](int fd) { return ++fsyncs < 3 ? (errno = EINTR, -1) : base.fsync(fd); };
  const std::string text = "{\n  \"dictRaw\": \"王某 => 人\"\n}";
  ASSERT_TRUE(atomic_write_json(dir / "d.json", JsonFileKind::kDictionary, text, f.ops));
  EXPECT_EQ(read_file(dir / "d.json"), text);
  EXPECT_EQ(fsyncs, 3);
  // After success the temporary file has become the target, so there is nothing left to unlink.
  EXPECT_EQ(f.unlinks, 0);
}

TEST(AtomicWrite, TemporaryNameIsDrawnFreshInTheTargetsFolder) {
  TempDir dir;
  FailingOps f;
  std::vector<std::string> opened;
  const auto base = posix_file_ops();
  f.ops.open = [&](const char* p, int fl, mode_t m) {
    // The path is noted before the real open, because the file no longer has this name once the
    // call has finished.
    opened.push_back(p);
    return base.open(p, fl, m);
  };
  ASSERT_TRUE(
      atomic_write_json(dir / "s.json", JsonFileKind::kPreferences, std::string("1"), f.ops));
  ASSERT_TRUE(
      atomic_write_json(dir / "s.json", JsonFileKind::kDictionary, std::string("2"), f.ops));
  ASSERT_TRUE(atomic_write_json(dir / "s.json", JsonFileKind::kProfile, std::string("3"), f.ops));
  ASSERT_EQ(opened.size(), 3u);
  const std::string hex = "[0-9a-f]";
  // The shape of a random UUID: the third group starts with the version digit 4, the fourth with a
  // variant digit from 8 to b.
  const std::string uuid =
      hex + "{8}-" + hex + "{4}-4" + hex + "{3}-[89ab]" + hex + "{3}-" + hex + "{12}";
  const std::string folder = dir.path().string() + "/";
  EXPECT_TRUE(std::regex_match(opened[0], std::regex(folder + "\\.settings\\." + uuid + "\\.tmp")))
      << opened[0];
  EXPECT_TRUE(
      std::regex_match(opened[1], std::regex(folder + "\\.dictionary\\." + uuid + "\\.tmp")))
      << opened[1];
  EXPECT_TRUE(std::regex_match(opened[2], std::regex(folder + "\\.profile\\." + uuid + "\\.tmp")))
      << opened[2];
}

}  // namespace
}  // namespace qr
