#include "restore/entry_index.h"

#include <functional>

namespace qr {

namespace {

std::uint64_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

void EntryIndex::reserve(std::size_t count) {
  std::size_t want = 16;
  while (want < 2 * count) want *= 2;
  if (want <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(want, Slot{});
  size_ = 0;
  for (const Slot& s : old) {
    if (s.entry != nullptr) assign(s.key, s.entry);
  }
}

void EntryIndex::grow() { reserve(slots_.empty() ? 8 : slots_.size()); }

void EntryIndex::assign(std::string_view key, const MappingEntry* entry) {
  if (2 * (size_ + 1) > slots_.size()) grow();
  const std::uint64_t h = hash_of(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.entry == nullptr) {
      s = Slot{h, key, entry};
      ++size_;
      return;
    }
    if (s.hash == h && s.key == key) {
      s.entry = entry;
      return;
    }
  }
}

void EntryIndex::assign_owned(std::string key, const MappingEntry* entry) {
  if (std::size_t i = position_of(key); i != kAbsent) {
    // The stored key already lives as long as the index; only the entry changes.
    slots_[i].entry = entry;
    return;
  }
  owned_.push_back(std::move(key));
  assign(owned_.back(), entry);
}

std::size_t EntryIndex::position_of(std::string_view key) const {
  if (size_ == 0) return kAbsent;
  const std::uint64_t h = hash_of(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.entry == nullptr) return kAbsent;
    if (s.hash == h && s.key == key) return i;
  }
}

const MappingEntry* EntryIndex::find(std::string_view key) const {
  std::size_t i = position_of(key);
  return i != kAbsent ? slots_[i].entry : nullptr;
}

}  // namespace qr
