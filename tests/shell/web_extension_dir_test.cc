#include "shell/web_extension_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qr::shell {
namespace {

namespace fs = std::filesystem;

// The window finds its web process extension in the installed layout and in a build tree, and
// loads none when neither holds it (a file of that name is no folder of extensions) or when the
// program's own path is unknown: a relative one would look in the folder it was started from.
TEST(WebProcessExtension, FoundBesideTheProgramInEitherLayout) {
  struct Case {
    const char* name;
    const char* program;
    std::vector<const char*> folders;
    std::vector<const char*> files;
    const char* found;  // relative to the scratch root; "" for none
  };
  const Case cases[] = {
      {"installed, multiarch library folder",
       "usr/bin/qiyan-redaction",
       {"usr/bin", "usr/lib/x86_64-linux-gnu/orvane-redaction/web-process"},
       {},
       "usr/lib/x86_64-linux-gnu/orvane-redaction/web-process"},
      {"build tree",
       "build/release/qiyan-redaction",
       {"build/release/web-process"},
       {},
       "build/release/web-process"},
      {"installed layout before a stray folder beside the program",
       "usr/bin/qiyan-redaction",
       {"usr/bin/web-process", "usr/lib/x86_64-linux-gnu/orvane-redaction/web-process"},
       {},
       "usr/lib/x86_64-linux-gnu/orvane-redaction/web-process"},
      {"neither", "opt/app/qiyan-redaction", {"opt/app", "opt/lib/orvane-redaction"}, {}, ""},
      {"a file of the folder's name",
       "build/qiyan-redaction",
       {"build"},
       {"build/web-process"},
       ""},
  };
  const fs::path root =
      fs::temp_directory_path() / ("qr_web_extension_" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    for (const char* f : c.folders) fs::create_directories(root / f);
    for (const char* f : c.files) std::ofstream(root / f) << "x";
    const fs::path want = *c.found ? root / c.found : fs::path();
    EXPECT_EQ(web_process_extension_dir(root / c.program, "lib/x86_64-linux-gnu"), want);
  }
  fs::remove_all(root);

  // Started from a folder that holds a `web-process` folder, with no absolute path of its own.
  const fs::path cwd = fs::current_path();
  fs::create_directories(root / "web-process");
  fs::current_path(root);
  for (const char* program : {"", "qiyan-redaction"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(web_process_extension_dir(program, "lib"), fs::path());
  }
  fs::current_path(cwd);
  fs::remove_all(root);
}

}  // namespace
}  // namespace qr::shell
