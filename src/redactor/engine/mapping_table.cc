#include "redactor/engine/mapping_table.h"

#include <charconv>
#include <cstring>

namespace qr {

namespace {

// A category character and a counter of at least two digits ("人01"), built on the stack: the
// look-up runs once per minted token.
struct TokenKey {
  char bytes[48];
  std::size_t size = 0;
  std::string_view view() const { return {bytes, size}; }
};

TokenKey token_key(EntityCategory category, std::uint64_t counter) {
  TokenKey key;
  const std::string_view code = category_code(category);
  std::memcpy(key.bytes, code.data(), code.size());
  char* out = key.bytes + code.size();
  if (counter < 10) *out++ = '0';
  out = std::to_chars(out, key.bytes + sizeof key.bytes, counter).ptr;
  key.size = static_cast<std::size_t>(out - key.bytes);
  return key;
}

}  // namespace

std::string format_token(PlaceholderStyle style, EntityCategory category, std::uint64_t counter) {
  // By hand rather than through a format string: a long document mints thousands of tokens.
  const Brackets b = brackets(style);
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, counter).ptr;
  std::string token;
  token.reserve(24);
  token.append(b.open);
  token.append(category_code(category));
  if (end - digits < 2) token.push_back('0');
  token.append(digits, end);
  token.append(b.close);
  return token;
}

TokenLookup MappingTable::token_for(const Span& span, PlaceholderStyle style) {
  if (auto it = by_orig_.find(span.text); it != by_orig_.end()) {
    const MappingEntry& stored = entries_[it->second];
    MappingEntry occurrence = stored;
    if (span.confidence) occurrence.confidence = span.confidence;
    return {&stored, std::move(occurrence), false};
  }
  std::uint64_t& counter = counters_[static_cast<std::size_t>(span.category)];
  ++counter;
  if (taken_keys_ != nullptr && !taken_keys_->empty()) {
    while (taken_keys_->contains(token_key(span.category, counter).view())) ++counter;
  }
  MappingEntry entry;
  entry.token = format_token(style, span.category, counter);
  entry.orig = span.text;
  entry.category = span.category;
  entry.source = span.source;
  entry.confidence = span.confidence;
  by_orig_.emplace(span.text, entries_.size());
  entries_.push_back(std::move(entry));
  return {&entries_.back(), entries_.back(), true};
}

}  // namespace qr
