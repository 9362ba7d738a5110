// Builds small zip archives in memory for tests, through libzip, so fixtures show exactly the
// structure a test is about (entry order, names, encryption, compression).
#ifndef QR_TESTS_FORMATS_ZIP_FIXTURE_H_
#define QR_TESTS_FORMATS_ZIP_FIXTURE_H_

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qr::testing {

struct ZipFixtureEntry {
  std::string name;
  std::string data;
  bool encrypt = false;  // AES-256 with the password "pw"
  bool store = false;    // no compression
};

// Returns the bytes of an archive holding `entries` in the given order.
inline std::string build_zip(const std::vector<ZipFixtureEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) throw std::runtime_error("zip_source_buffer_create");
  zip_source_keep(target);
  zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (!za) throw std::runtime_error("zip_open_from_source");
  for (const auto& e : entries) {
    zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    // Raw bytes, so duplicate or odd names are kept as given.
    const zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_GUESS);
    if (idx < 0) throw std::runtime_error(zip_strerror(za));
    if (e.store) zip_set_file_compression(za, idx, ZIP_CM_STORE, 0);
    if (e.encrypt) zip_file_set_encryption(za, idx, ZIP_EM_AES_256, "pw");
  }
  if (zip_close(za) != 0) throw std::runtime_error("zip_close");
  zip_source_open(target);
  zip_source_seek(target, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  std::string out(static_cast<std::size_t>(size), '\0');
  zip_source_read(target, out.data(), out.size());
  zip_source_close(target);
  zip_source_free(target);
  return out;
}

// An entry written by hand, for archives libzip will not write: duplicate names, sizes that lie,
// and bombs that inflate to `repeat` copies of `data` without ever holding them in memory.
struct RawZipEntry {
  std::string name;
  std::string data;
  std::uint64_t repeat = 1;  // the entry's content is `data` repeated this many times
  bool deflate = true;
  std::optional<std::uint32_t> claimed_size =
      std::nullopt;  // the uncompressed size written in the headers
};

inline std::string build_zip_raw(const std::vector<RawZipEntry>& entries) {
  auto put16 = [](std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
  };
  auto put32 = [&](std::string& s, std::uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
  };
  std::string out, central;
  for (const auto& e : entries) {
    std::string payload;
    std::uint32_t crc = crc32(0, nullptr, 0);
    std::uint64_t size = 0;
    if (e.deflate) {
      z_stream zs{};
      deflateInit2(&zs, 1, Z_DEFLATED, -15, 9, Z_RLE);
      std::string chunk;
      for (std::uint64_t i = 0; i < e.repeat; ++i) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data.data()));
        zs.avail_in = static_cast<uInt>(e.data.size());
        const int flush = i + 1 == e.repeat ? Z_FINISH : Z_NO_FLUSH;
        do {
          char buf[1 << 16];
          zs.next_out = reinterpret_cast<Bytef*>(buf);
          zs.avail_out = sizeof buf;
          deflate(&zs, flush);
          payload.append(buf, sizeof buf - zs.avail_out);
        } while (zs.avail_out == 0 || zs.avail_in > 0);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(e.data.data()),
                    static_cast<uInt>(e.data.size()));
        size += e.data.size();
      }
      if (e.repeat == 0) {
        zs.avail_in = 0;
        char buf[64];
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        deflate(&zs, Z_FINISH);
        payload.append(buf, sizeof buf - zs.avail_out);
      }
      deflateEnd(&zs);
    } else {
      for (std::uint64_t i = 0; i < e.repeat; ++i) payload += e.data;
      crc = crc32(crc, reinterpret_cast<const Bytef*>(payload.data()),
                  static_cast<uInt>(payload.size()));
      size = payload.size();
    }
    const std::uint32_t claimed = e.claimed_size.value_or(static_cast<std::uint32_t>(size));
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint16_t method = e.deflate ? 8 : 0;
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0x0800);  // names are UTF-8
    put16(out, method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(payload.size()));
    put32(out, claimed);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += payload;
    put32(central, 0x02014b50);
    put16(central, 0x031e);
    put16(central, 20);
    put16(central, 0x0800);
    put16(central, method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(payload.size()));
    put32(central, claimed);
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0100644u << 16);
    put32(central, offset);
    central += e.name;
  }
  const std::uint32_t cd_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

// Writes `bytes` to `path` (overwriting).
inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qr::testing

#endif  // QR_TESTS_FORMATS_ZIP_FIXTURE_H_
