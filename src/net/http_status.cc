/*
 * Turns an HTTP status code into the short text used in messages. status_text() asks
 * reason_phrase() for a fixed Chinese phrase and puts the number in front of it; an empty phrase
 * is the signal to print the number alone. Nothing is stored between calls and no code is
 * rejected, so any long value gives a non-empty text.
 */
#include "net/http_status.h"

#include <string_view>

#include "base/message.h"

namespace qr::net {
namespace {

// The views point at string literals, so they stay valid for the whole run and need no copy. A new
// code needs just one more case, and a repeated one does not compile.
std::string_view reason_phrase(long code) {
  switch (code) {
    case 100:
      return "继续";
    case 101:
      return "切换协议";
    case 102:
      return "处理中";
    case 103:
      return "预先提示";
    case 200:
      return "成功";
    case 201:
      return "已创建";
    case 202:
      return "已接受";
    case 203:
      return "非权威信息";
    case 204:
      return "无内容";
    case 205:
      return "重置内容";
    case 206:
      return "部分内容";
    case 207:
      return "多状态";
    case 208:
      return "已报告";
    case 226:
      return "已应用实例操作";
    case 300:
      return "多种选择";
    case 301:
      return "已永久移动";
    case 302:
      return "已临时移动";
    case 303:
      return "参见其他地址";
    case 304:
      return "未修改";
    case 305:
      return "需使用代理";
    case 307:
      return "临时重定向";
    case 308:
      return "永久重定向";
    case 400:
      return "请求无效";
    case 401:
      return "需要身份验证";
    case 402:
      return "需要付费";
    case 403:
      return "禁止访问";
    case 404:
      return "未找到";
    case 405:
      return "方法不被允许";
    case 406:
      return "无法接受";
    case 407:
      return "需要代理身份验证";
    case 408:
      return "请求超时";
    case 409:
      return "冲突";
    case 410:
      return "已不存在";
    case 411:
      return "需要内容长度";
    case 412:
      return "前提条件不满足";
    case 413:
      return "请求内容过大";
    case 414:
      return "地址过长";
    case 415:
      return "不支持的内容类型";
    case 416:
      return "请求的范围无效";
    case 417:
      return "预期不满足";
    case 418:
      return "我是茶壶";
    case 421:
      return "请求发错了服务器";
    case 422:
      return "无法处理的内容";
    case 423:
      return "已锁定";
    case 424:
      return "依赖失败";
    case 426:
      return "需要升级协议";
    case 428:
      return "需要前提条件";
    case 429:
      return "请求过多";
    case 431:
      return "请求头过大";
    case 451:
      return "因法律原因不可用";
    case 500:
      return "服务器内部错误";
    case 501:
      return "未实现";
    case 502:
      return "网关错误";
    case 503:
      return "服务不可用";
    case 504:
      return "网关超时";
    case 505:
      return "不支持的 HTTP 版本";
    case 506:
      return "变体协商出错";
    case 507:
      return "存储空间不足";
    case 508:
      return "检测到循环";
    case 510:
      return "缺少扩展";
    case 511:
      return "需要网络身份验证";
    default:
      // Covers numbers outside the table, such as 306, 599 or 0. The empty view must stay reserved
      // for this, because status_text() reads it as "no phrase".
      return {};
  }
}

}  // namespace

// For 503 the result is "503 服务不可用"; for 599 it is "599", without a trailing space.
std::string status_text(long code) {
  const std::string_view reason = reason_phrase(code);
  return reason.empty() ? message("{}", code) : message("{} {}", code, reason);
}

}  // namespace qr::net
