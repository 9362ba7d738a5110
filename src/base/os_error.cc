/*
 * Maps an errno value to a Chinese cause through a table built at compile time and searched from
 * the top. Both outcomes carry the number, so a failure without a row can still be looked up. The
 * number comes in as an argument and errno itself is not read, so a caller must take it before
 * another call overwrites it.
 */
#include "base/os_error.h"

#include <fmt/format.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace qr {
namespace {

// The failures a user's files, folders, disks and network meet; the rest are named by number.
constexpr std::pair<int, std::string_view> kCauses[] = {
    {EPERM, "操作不被允许"},
    {ENOENT, "文件或文件夹不存在"},
    {EINTR, "操作被中断"},
    {EIO, "读写设备出错"},
    {ENXIO, "设备或地址不存在"},
    {E2BIG, "参数过长"},
    {ENOEXEC, "程序无法执行"},
    {EBADF, "文件句柄无效"},
    {ECHILD, "没有子进程"},
    {EAGAIN, "资源暂时不可用"},
    {ENOMEM, "内存不足"},
    {EACCES, "没有访问权限"},
    {EBUSY, "设备或资源正忙"},
    {EEXIST, "文件已存在"},
    {EXDEV, "不能跨文件系统移动"},
    {ENODEV, "设备不存在"},
    {ENOTDIR, "路径中有一项不是文件夹"},
    {EISDIR, "这是一个文件夹"},
    {EINVAL, "参数无效"},
    {ENFILE, "系统打开的文件过多"},
    {EMFILE, "打开的文件过多"},
    {ETXTBSY, "文件正被执行"},
    {EFBIG, "文件过大"},
    {ENOSPC, "磁盘空间不足"},
    {ESPIPE, "不能在管道中定位"},
    {EROFS, "文件系统是只读的"},
    {EMLINK, "链接过多"},
    {EPIPE, "管道已断开"},
    {ENAMETOOLONG, "文件名过长"},
    {ENOTEMPTY, "文件夹不为空"},
    {ELOOP, "符号链接层数过多"},
    {EDQUOT, "超出磁盘配额"},
    {ESTALE, "网络文件句柄已失效"},
    {EOVERFLOW, "数值超出范围"},
    {ENOTSUP, "不支持此操作"},
    {ECANCELED, "操作已取消"},
    {ENETDOWN, "网络已断开"},
    {ENETUNREACH, "网络不可达"},
    {ECONNABORTED, "连接已中止"},
    {ECONNRESET, "连接被对方重置"},
    {ETIMEDOUT, "连接超时"},
    {ECONNREFUSED, "连接被拒绝"},
    {EHOSTUNREACH, "主机不可达"},
};

}  // namespace

std::string os_error_text(int errnum) {
  for (const auto& [code, cause] : kCauses) {
    // The first match wins, so a second row for the same number would never be reached.
    if (code == errnum) return fmt::format("{}（错误码 {}）", cause, errnum);
  }
  // Zero and negative numbers land here too.
  return fmt::format("系统错误（错误码 {}）", errnum);
}

}  // namespace qr
