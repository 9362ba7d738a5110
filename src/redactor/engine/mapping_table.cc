#include "redactor/engine/mapping_table.h"

#include <charconv>

namespace qr {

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
  const auto [index, minted] = entry_for(span, style);
  const MappingEntry& stored = entries_[index];
  MappingEntry occurrence = stored;
  if (span.confidence) occurrence.confidence = span.confidence;
  return {&stored, std::move(occurrence), minted};
}

std::pair<std::size_t, bool> MappingTable::entry_for(const Span& span, PlaceholderStyle style) {
  if (auto it = by_orig_.find(span.text); it != by_orig_.end()) return {it->second, false};
  std::uint64_t& counter = counters_[static_cast<std::size_t>(span.category)];
  ++counter;
  if (taken_keys_ != nullptr && !taken_keys_->empty()) {
    while (taken_keys_->contains(span.category, counter)) ++counter;
  }
  MappingEntry entry;
  entry.token = format_token(style, span.category, counter);
  entry.orig = span.text;
  entry.category = span.category;
  entry.source = span.source;
  entry.confidence = span.confidence;
  by_orig_.emplace(span.text, entries_.size());
  entries_.push_back(std::move(entry));
  return {entries_.size() - 1, true};
}

}  // namespace qr
