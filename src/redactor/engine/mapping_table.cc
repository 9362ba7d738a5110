#include "redactor/engine/mapping_table.h"

#include <fmt/format.h>

namespace qr {

std::string format_token(PlaceholderStyle style, EntityCategory category, std::uint64_t counter) {
  Brackets b = brackets(style);
  return fmt::format("{}{}{:02}{}", b.open, category_code(category), counter, b.close);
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
    while (taken_keys_->contains(fmt::format("{}{:02}", category_code(span.category), counter))) {
      ++counter;
    }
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
