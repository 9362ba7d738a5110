// The items of an export batch that could not be written, each named with its cause. A batch is
// written whole or not at all; it goes on past a failing item so that the one failure it answers
// names every file at fault, and the user mends them all before trying again.
#ifndef QR_COMMANDS_EXPORT_FAILURES_H_
#define QR_COMMANDS_EXPORT_FAILURES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qr {

class ExportFailures {
 public:
  // `total`: how many items the batch holds.
  explicit ExportFailures(std::size_t total) : total_(total) {}

  // Keeps the failure of `status`, if any, as the line "{file name}：{cause}", the file name being
  // the last path component of `item_name` (the item's name as the page gives it).
  void keep(std::string_view item_name, const Status& status);
  bool empty() const { return lines_.empty(); }

  // The batch's failure; only when some item failed. "{k} 份文档无法导出，未写入任何文件：" when
  // every item failed, else "{n} 份文档中有 {k}
  // 份无法导出，为免只导出一部分，本次未写入任何文件："; then each kept line after a line feed, in
  // the order kept.
  Unexpected error() const;

 private:
  std::size_t total_;
  std::vector<std::string> lines_;
};

}  // namespace qr

#endif  // QR_COMMANDS_EXPORT_FAILURES_H_
