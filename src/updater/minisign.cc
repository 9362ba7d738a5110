/*
 * Verifies a detached signature in stages: the layout of the decoded text, the key id, then two
 * Ed25519 checks, one over the message and one over the signature joined with its comment. The key
 * text has to be parsed first, since the parsed key feeds both checks. Nothing is kept between
 * calls; each failed stage returns at once with its own text, and success is reached only after
 * the last one.
 */
#include "updater/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/base64.h"

namespace qr {
namespace {

// The lines of a small text file: "\n" ends a line, a final line end is optional, a "\r"
// before it is dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into `text`, so the caller's buffer must outlive them. "a\nb\n" gives two
  // lines, while "a\n\n" gives "a" and an empty line, so a stray blank line changes the count the
  // callers compare.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool ed25519_verify(const MinisignPublicKey& key, std::span<const std::uint8_t> signature,
                    std::span<const std::uint8_t> message) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  // Ed25519 does its own hashing, so no digest is named and the whole message goes through the
  // one-shot call below. That call can also return 0 or a negative value, so only 1 counts as
  // valid.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                          message.size()) == 1;
}

bool blake2b512(std::span<const std::uint8_t> message, std::array<std::uint8_t, 64>& out) {
  unsigned int len = 0;
  return EVP_Digest(message.data(), message.size(), out.data(), &len, EVP_blake2b512(), nullptr) ==
             1 &&
         len == out.size();
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_text) {
  auto file = base64_decode_strict(base64_text);
  if (!file) return Err(std::string("内置的更新公钥不是有效的 Base64"));
  auto lines = split_lines(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) {
    return Err(std::string("内置的更新公钥格式无效"));
  }
  auto raw = base64_decode_strict(lines[1]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key; the exact size keeps both copies below
  // inside the buffer.
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") {
    return Err(std::string("内置的更新公钥格式无效"));
  }
  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

Status verify_minisign(const MinisignPublicKey& key, std::string_view base64_signature,
                       std::span<const std::uint8_t> message) {
  auto file = base64_decode_strict(base64_signature);
  if (!file) return Err(std::string("签名不是有效的 Base64"));
  auto lines = split_lines(*file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return Err(std::string("签名格式无效"));
  }
  auto sig = base64_decode_strict(lines[1]);
  auto global = base64_decode_strict(lines[3]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature. The slices below rely on these
  // sizes.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) {
    return Err(std::string("签名格式无效"));
  }
  const std::string_view alg = std::string_view(*sig).substr(0, 2);
  if (alg != "Ed" && alg != "ED") return Err(std::string("签名使用了不支持的算法"));
  const auto signed_key_id = bytes_of(std::string_view(*sig).substr(2, 8));
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signed_key_id.begin())) {
    return Err(std::string("签名来自其他密钥，不是本应用的发布者"));
  }
  const auto signature = bytes_of(std::string_view(*sig).substr(10));
  // Declared outside the branch because `signed_bytes` may still view it during the verification
  // below.
  std::array<std::uint8_t, 64> digest{};
  std::span<const std::uint8_t> signed_bytes = message;
  if (alg == "ED") {
    if (!blake2b512(message, digest)) return Err(std::string("无法计算更新包的摘要"));
    signed_bytes = digest;
  }
  if (!ed25519_verify(key, signature, signed_bytes)) {
    return Err(std::string("签名与更新包不符，更新包可能已被篡改或损坏"));
  }
  // The trusted comment is signed together with the signature, so it cannot be swapped.
  std::string global_message(std::string_view(*sig).substr(10));
  // The prefix is not part of the signed bytes: "trusted comment: v1" adds just "v1", making 64 +
  // 2 = 66 bytes.
  global_message.append(lines[2].substr(kTrusted.size()));
  if (!ed25519_verify(key, bytes_of(*global), bytes_of(global_message))) {
    return Err(std::string("签名的附注与签名不符，可能已被篡改"));
  }
  return Ok();
}

}  // namespace qr
