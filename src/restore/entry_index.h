// An open-addressing table from a text to a mapping entry, for restore's look-ups. Keys are views
// (into the mapping list, or into the table's own storage) and slots sit in one array, so a
// look-up costs one hash and usually one cache line: a returned text of a megabyte holds tens of
// thousands of tokens, each looked up at least once.
#ifndef QR_RESTORE_ENTRY_INDEX_H_
#define QR_RESTORE_ENTRY_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "domain/mapping.h"

namespace qr {

class EntryIndex {
 public:
  void reserve(std::size_t count);

  // Later assignments to a key replace earlier ones. `key` must outlive the index.
  void assign(std::string_view key, const MappingEntry* entry);
  void assign_owned(std::string key, const MappingEntry* entry);

  const MappingEntry* find(std::string_view key) const;
  bool empty() const { return size_ == 0; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::string_view key;
    const MappingEntry* entry = nullptr;  // null: the slot is free
  };

  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  void grow();
  std::size_t position_of(std::string_view key) const;

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  std::size_t size_ = 0;
  std::deque<std::string> owned_;
};

}  // namespace qr

#endif  // QR_RESTORE_ENTRY_INDEX_H_
