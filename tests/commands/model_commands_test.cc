/*
 * Calls the model commands by name through the command fixture and compares their JSON answers; a
 * refused command answers with its message as a plain string, so refusals and results are checked
 * the same way. The fixture's settings reach a command only after save(). The data folder and the
 * global download manager are shared with the commands, so a test can write a file or take a
 * download slot itself to set up a state. The second test is one sequence in which later answers
 * rest on the earlier import and slot.
 */
#include "commands/model_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "command_fixture.h"
#include "lib/dispatcher.h"
#include "models/download_orchestration.h"
#include "models/model_downloader.h"
#include "settings/app_data_dir.h"

namespace qr {
namespace {
namespace fs = std::filesystem;

class ModelCommandsTest : public testing::CommandTest {};

// The download's gates answer in order and send no event.
TEST_F(ModelCommandsTest, DownloadGates) {
  // "a/b" is a malformed ID, yet the answer here is the offline refusal; the same call names the
  // ID once the mode is off, which shows that the offline gate comes first.
  settings_.strictOfflineMode = true;
  save();
  EXPECT_EQ(call("cmd_download_model", {{"modelId", "a/b"}}), kStrictOfflineDownloadRefusal);
  settings_.strictOfflineMode = false;
  save();
  EXPECT_EQ(call("cmd_download_model", {{"modelId", "a/b"}}), "无效的模型 ID: a/b");
  EXPECT_EQ(call("cmd_download_model", {{"modelId", "nospec"}}), "未找到模型 nospec 的下载配置");
  // Written past save(), so the error can only come from the command reading the file again.
  std::ofstream(default_app_data_dir() / "settings.json") << "{broken";
  const auto broken = call("cmd_download_model", {{"modelId", "uie"}});
  EXPECT_TRUE(broken.get<std::string>().starts_with("解析偏好设置失败")) << broken;
  EXPECT_TRUE(app_.events.empty());
}

// Listing scans the folder; cancel answers whether a download ran; import is refused while the
// model downloads and uninstall stops that download first.
TEST_F(ModelCommandsTest, ListCancelImportUninstall) {
  const auto rows = call("cmd_list_models", nlohmann::json::object());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1]["id"], "uie");
  EXPECT_EQ(rows[1]["installed"], false);
  EXPECT_EQ(call("cmd_cancel_model_download", {{"modelId", "uie"}}), false);
  EXPECT_EQ(call("cmd_cancel_model_download", {{"modelId", "u ie"}}), "无效的模型 ID: u ie");

  const fs::path src = root_ / "weights.onnx";
  std::ofstream(src, std::ios::binary) << "ONNXWEIGHTS";
  const auto installed =
      call("cmd_import_offline_model", {{"modelId", "uie"}, {"sourcePath", src.string()}});
  EXPECT_EQ(installed, (app_models_dir() / "uie").string());
  // Importing over an installed model is allowed and answers the same folder.
  EXPECT_EQ(call("cmd_import_offline_model", {{"modelId", "uie"}, {"sourcePath", src.string()}}),
            installed);
  const auto rescanned = call("cmd_rescan_models", nlohmann::json::object());
  EXPECT_EQ(rescanned[1]["installed"], true);
  EXPECT_EQ(rescanned[1]["verificationStatus"], "unverified_custom");

  // Holding the slot makes "uie" count as downloading without any transfer. It turns the import
  // that just worked into a refusal, and the cancel answer from false to true.
  auto slot = global_download_manager().acquire_slot("uie");
  ASSERT_TRUE(slot);
  EXPECT_EQ(call("cmd_import_offline_model", {{"modelId", "uie"}, {"sourcePath", src.string()}}),
            "模型 uie 正在下载中，请勿重复启动");
  EXPECT_EQ(call("cmd_cancel_model_download", {{"modelId", "uie"}}), true);
  EXPECT_EQ(call("cmd_uninstall_model", {{"modelId", "uie"}}), nullptr);
  EXPECT_TRUE(slot->second.is_cancelled());
  EXPECT_FALSE(fs::exists(app_models_dir() / "uie"));
  EXPECT_EQ(call("cmd_uninstall_model", {{"modelId", "tessfold"}}), "内置基线模型不可卸载");
}

TEST(CommandTable, HoldsTheModelCommands) {
  EXPECT_EQ(command_table().size(), 42u);
  for (const char* name : {"cmd_list_models", "cmd_rescan_models", "cmd_download_model",
                           "cmd_cancel_model_download", "cmd_import_offline_model",
                           "cmd_uninstall_model", "cmd_open_models_dir", "cmd_reveal_path"}) {
    EXPECT_NE(find_command(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace qr
