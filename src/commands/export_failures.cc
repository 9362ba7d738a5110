/*
 * Gathers one line per failed item and joins them under a heading that depends on whether the
 * whole batch failed.
 */
#include "commands/export_failures.h"

#include <cassert>
#include <filesystem>

#include "base/message.h"

namespace qr {

void ExportFailures::keep(std::string_view item_name, const Status& status) {
  if (status) return;
  // A name ending in a slash has no last component, so "a/" is shown whole.
  const std::string file = std::filesystem::path(std::string(item_name)).filename().string();
  lines_.push_back(message("{}：{}", file.empty() ? std::string(item_name) : file, status.error()));
}

Unexpected ExportFailures::error() const {
  assert(!lines_.empty() && lines_.size() <= total_);
  const std::size_t failed = lines_.size();
  // With 5 items and 2 failures the second text gets 5, 2 and 3.
  std::string text =
      failed == total_
          ? message("导出失败，未写入任何文件：{} 份文档无法导出", failed)
          : message(
                "导出失败，未写入任何文件：{} 份文档中有 {} 份无法导出，为免只导出一部分，"
                "其余 {} 份也未写入",
                total_, failed, total_ - failed);
  for (const auto& line : lines_) text += "\n" + line;
  return Err(std::move(text));
}

}  // namespace qr
