#include "formats/check/zip_stream.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "base/message.h"
#include "formats/file_io.h"

namespace qr {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kDescriptor = 0x08074b50;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::uint32_t kSizeInExtra = 0xFFFFFFFF;  // the real size is in the ZIP64 extra field
constexpr std::uint16_t kZip64Extra = 0x0001;

enum Flag : std::uint16_t {
  kEncrypted = 1 << 0,
  kSizesAfterData = 1 << 3,  // the sizes (and CRC) follow the data, in a data descriptor
};

enum Method : std::uint16_t {
  kStored = 0,
  kDeflated = 8,
};

std::uint64_t le(std::string_view b, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t k = width; k-- > 0;) v = v << 8 | static_cast<unsigned char>(b[at + k]);
  return v;
}

bool has(std::string_view b, std::size_t at, std::size_t n) {
  return at <= b.size() && n <= b.size() - at;
}

struct LocalHeader {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint64_t compressed = 0;
  std::size_t data = 0;  // where the entry's data starts
};

// The sizes a ZIP64 extra field gives in place of a header's 0xFFFFFFFF.
void read_zip64_sizes(std::string_view extra, std::uint64_t uncompressed, LocalHeader& h) {
  for (std::size_t at = 0; has(extra, at, 4);) {
    const auto id = le(extra, at, 2), size = le(extra, at + 2, 2);
    if (!has(extra, at + 4, size)) return;
    if (id == kZip64Extra) {
      std::size_t field = at + 4;
      if (uncompressed == kSizeInExtra) field += 8;  // the uncompressed size comes first
      if (h.compressed == kSizeInExtra && field + 8 <= at + 4 + size) {
        h.compressed = le(extra, field, 8);
      }
      return;
    }
    at += 4 + size;
  }
}

// The local header at `pos`; none when none stands there whole.
std::optional<LocalHeader> local_header(std::string_view b, std::size_t pos) {
  if (!has(b, pos, kLocalHeaderBytes) || le(b, pos, 4) != kLocalHeader) return std::nullopt;
  LocalHeader h;
  h.flags = static_cast<std::uint16_t>(le(b, pos + 6, 2));
  h.method = static_cast<std::uint16_t>(le(b, pos + 8, 2));
  h.compressed = le(b, pos + 18, 4);
  const std::uint64_t uncompressed = le(b, pos + 22, 4);
  const std::size_t name_size = le(b, pos + 26, 2), extra_size = le(b, pos + 28, 2);
  if (!has(b, pos + kLocalHeaderBytes, name_size + extra_size)) return std::nullopt;
  h.name = std::string(b.substr(pos + kLocalHeaderBytes, name_size));
  read_zip64_sizes(b.substr(pos + kLocalHeaderBytes + name_size, extra_size), uncompressed, h);
  h.data = pos + kLocalHeaderBytes + name_size + extra_size;
  return h;
}

std::string too_large(const std::string& name, std::uint64_t max_bytes) {
  return message("条目 {} 解压后超过 {} 上限", name, byte_limit_text(max_bytes));
}

// Raw deflate data inflated to its end, or to the end of `data` when it is cut short; `consumed`
// is set to the bytes the stream took.
Result<std::string> inflate_entry(std::string_view data, const std::string& name,
                                  std::uint64_t max_bytes, std::size_t& consumed) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Err(message("条目 {} 的压缩数据已损坏", name));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), UINT32_MAX));
  std::string out;
  char buffer[1 << 16];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = ::inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - z.avail_out;
    if (out.size() + produced > max_bytes) {
      inflateEnd(&z);
      return Err(too_large(name, max_bytes));
    }
    out.append(buffer, produced);
  }
  consumed = z.total_in;
  inflateEnd(&z);
  // Z_BUF_ERROR: no progress, the data ended before the stream did.
  if (rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
    return Err(message("条目 {} 的压缩数据已损坏", name));
  }
  return out;
}

// The size of stored data whose size follows it: the data descriptor (with its signature) that
// gives the distance back to the data's start as its compressed size.
std::optional<std::size_t> stored_size(std::string_view b, std::size_t data) {
  const std::string_view signature("PK\x07\x08", 4);
  for (std::size_t at = b.find(signature, data); at != std::string_view::npos;
       at = b.find(signature, at + 1)) {
    if (has(b, at, 12) && le(b, at + 8, 4) == at - data) return at - data;
  }
  return std::nullopt;
}

// Where the data descriptor after an entry's data ends: its signature is optional, and its sizes
// take 8 bytes each in a ZIP64 archive; the next record's "PK" tells which.
std::size_t after_descriptor(std::string_view b, std::size_t end) {
  if (has(b, end, 4) && le(b, end, 4) == kDescriptor) end += 4;
  const auto next_record = [&](std::size_t at) {
    return at <= b.size() && b.substr(at, 2) == "PK";
  };
  if (!next_record(end + 12) && next_record(end + 20)) return end + 20;
  return end + 12;
}

}  // namespace

Result<std::optional<StreamedEntry>> ZipStream::next(std::uint64_t max_bytes) {
  if (failed_) return std::optional<StreamedEntry>();
  auto header = local_header(bytes_, pos_);
  if (!header) return std::optional<StreamedEntry>();
  const auto fail = [&](std::string text) -> Result<std::optional<StreamedEntry>> {
    failed_ = true;
    return Err(std::move(text));
  };
  const std::string& name = header->name;
  if (header->flags & kEncrypted) return fail(message("条目 {} 已加密，无法读取", name));
  if (header->method != kStored && header->method != kDeflated) {
    return fail(message("条目 {} 使用了不支持的压缩方式（{}）", name, header->method));
  }
  const bool sizes_after = (header->flags & kSizesAfterData) != 0;
  const std::string_view rest = bytes_.substr(header->data);
  StreamedEntry entry{name, {}};
  std::size_t size = 0;  // of the data as stored
  if (header->method == kDeflated) {
    const std::string_view data =
        sizes_after ? rest
                    : rest.substr(0, std::min<std::uint64_t>(header->compressed, rest.size()));
    std::size_t consumed = 0;
    auto inflated = inflate_entry(data, name, max_bytes, consumed);
    if (!inflated) return fail(std::move(inflated).error());
    entry.data = std::move(*inflated);
    size = sizes_after ? consumed : data.size();
  } else {
    std::optional<std::size_t> stored = std::min<std::uint64_t>(header->compressed, rest.size());
    if (sizes_after && header->compressed == 0) stored = stored_size(bytes_, header->data);
    if (!stored) return fail(message("条目 {} 的长度无法确定", name));
    if (*stored > max_bytes) return fail(too_large(name, max_bytes));
    entry.data = std::string(rest.substr(0, *stored));
    size = *stored;
  }
  const std::size_t end = header->data + size;
  pos_ = std::min(bytes_.size(), sizes_after ? after_descriptor(bytes_, end) : end);
  return std::optional<StreamedEntry>(std::move(entry));
}

}  // namespace qr
