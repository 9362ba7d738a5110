// The XML reader must never crash, and the events it hands out must tile the input exactly: a
// writer that re-emits every event's raw bytes gives back what was read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  qr::XmlReader reader(input);
  std::string echoed;
  while (true) {
    auto ev = reader.next();
    if (!ev) break;
    if (ev->kind == qr::XmlEventKind::kEof) {
      if (echoed != input) std::abort();
      break;
    }
    if (ev->offset != echoed.size() || ev->raw.empty()) std::abort();
    echoed.append(ev->raw);
    if (ev->kind == qr::XmlEventKind::kText) (void)qr::xml_unescape(ev->body);
    if (ev->kind == qr::XmlEventKind::kStart || ev->kind == qr::XmlEventKind::kEmpty) {
      qr::XmlAttributes attrs(ev->body);
      qr::XmlAttribute a;
      while (attrs.next(&a)) (void)qr::xml_unescape(a.raw_value);
    }
  }
  return 0;
}
