// The entries of a small cache, most recently used first, within a count and a memory bound.
// The dictionary caches (parsed texts, term sets, matchers) keep theirs in one of these; the
// owner holds its own lock around every call.
#ifndef QR_REDACTOR_DICTIONARY_RECENT_ENTRIES_H_
#define QR_REDACTOR_DICTIONARY_RECENT_ENTRIES_H_

#include <cassert>
#include <cstddef>
#include <list>
#include <utility>

namespace qr {

template <class Entry>
class RecentEntries {
 public:
  RecentEntries(std::size_t max_entries, std::size_t max_bytes)
      : max_entries_(max_entries), max_bytes_(max_bytes) {}

  // The first entry `match` accepts, now the most recently used; null if there is none.
  template <class Match>
  const Entry* find(Match&& match) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (match(it->entry)) {
        entries_.splice(entries_.begin(), entries_, it);
        return &entries_.front().entry;
      }
    }
    return nullptr;
  }

  // Whether an entry of `bytes` may be kept at all.
  bool fits(std::size_t bytes) const { return max_entries_ > 0 && bytes <= max_bytes_; }

  // Keeps `entry` as the most recently used, dropping the least recently used beyond the bounds.
  // Only for an entry that fits.
  void insert(Entry entry, std::size_t bytes) {
    assert(fits(bytes));
    entries_.push_front(Sized{std::move(entry), bytes});
    bytes_ += bytes;
    while (entries_.size() > max_entries_ || bytes_ > max_bytes_) {
      bytes_ -= entries_.back().bytes;
      entries_.pop_back();
    }
  }

  std::size_t size() const { return entries_.size(); }

 private:
  struct Sized {
    Entry entry;
    std::size_t bytes;
  };
  const std::size_t max_entries_;
  const std::size_t max_bytes_;
  std::list<Sized> entries_;
  std::size_t bytes_ = 0;
};

}  // namespace qr

#endif  // QR_REDACTOR_DICTIONARY_RECENT_ENTRIES_H_
