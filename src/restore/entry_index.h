// Open-addressing tables from a token's texts to its mapping entry, for restore's look-ups. A
// returned text of a megabyte holds tens of thousands of tokens, each looked up at least once,
// and the tables are built again for every restore call, so both building and looking up stay
// small: slots of a few bytes in one array, keys hashed a word at a time, and the keys
// themselves kept beside the slots (views into the mapping list where they can be).
#ifndef QR_RESTORE_ENTRY_INDEX_H_
#define QR_RESTORE_ENTRY_INDEX_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "domain/mapping.h"
#include "restore/token_forms.h"

namespace qr {

// A fast hash of a short text (tokens are about a dozen bytes).
std::uint64_t hash_text(std::string_view text);

// Byte equality of two texts, with the short texts of tokens compared in a few loads rather than
// through a library call.
bool same_text(std::string_view a, std::string_view b);

// Text keys. Later assignments to a key replace earlier ones; a key once assigned entries with
// different originals stays marked as standing for several.
class EntryIndex {
 public:
  void reserve(std::size_t count);

  // `key` must outlive the index.
  void assign(std::string_view key, const MappingEntry* entry);
  void assign_owned(std::string key, const MappingEntry* entry);

  // The last entry assigned to `key` (null: none); `*several` tells whether entries with
  // different originals were.
  const MappingEntry* find(std::string_view key, bool* several = nullptr) const;
  bool empty() const { return items_.empty(); }

 private:
  struct Item {
    std::string_view key;
    const MappingEntry* entry = nullptr;
    bool several = false;
  };
  static void replace(Item& item, const MappingEntry* entry);
  struct Slot {
    std::uint32_t check = 0;  // the hash's high half, to skip most unequal keys unread
    std::uint32_t item = 0;   // 1 + the position in items_; 0: the slot is free
  };

  // The slot holding `key`, or the free slot where it belongs.
  std::size_t slot_of(std::string_view key, std::uint64_t hash) const;
  void place(std::uint64_t hash, std::uint32_t item);
  void grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  std::vector<Item> items_;
  std::deque<std::string> owned_;
};

// A hash of a normalised key, for the standard containers.
struct TokenNumberHash {
  std::size_t operator()(TokenNumber key) const;
};

// Normalised keys ({人, 1} for 人01, 人1, 人 ０１). Later assignments replace earlier ones.
// Ambiguity is the caller's to track: assign() gives back the entry it replaced.
//
// Minted numbers count up from 1 within each category, so the keys of a list sit in a short
// array per category character, indexed by number: a look-up reads one small array instead of
// a hash table several times the list's size, which a megabyte of returned text reaches in
// random order. Characters past the first few, and numbers far beyond the list's size (a user's
// own token such as 人20240101), are kept in a hash table.
class TokenNumberIndex {
 public:
  // Also fixes which numbers the arrays hold: call before the first assignment.
  void reserve(std::size_t count);
  // Returns the entry the key held before (null: none).
  const MappingEntry* assign(TokenNumber key, const MappingEntry* entry);
  const MappingEntry* find(TokenNumber key) const;
  bool empty() const { return size_ == 0; }

 private:
  struct Slot {
    std::uint64_t number = 0;
    const MappingEntry* entry = nullptr;  // null: the slot is free
    char32_t code = 0;
  };
  static constexpr std::size_t kArrays = 16;

  // The position of `code`'s array, or arrays_count_ when it has none.
  std::size_t array_of(char32_t code) const;
  std::size_t slot_of(TokenNumber key) const;
  void grow();

  // The characters with an array, side by side so that finding one reads a single cache line,
  // a hint from a character's low byte to its array, and the arrays (entries by number, below
  // array_limit_; null: no entry with that number).
  std::array<char32_t, kArrays> codes_{};
  std::size_t arrays_count_ = 0;
  std::array<std::uint8_t, 256> by_low_byte_{};  // 1 + the first array whose character has it
  std::array<std::vector<const MappingEntry*>, kArrays> arrays_;
  std::uint64_t array_limit_ = 64;
  std::vector<Slot> slots_;  // a power of two in size, at most half full
  std::size_t hashed_ = 0;
  std::size_t size_ = 0;
};

}  // namespace qr

#endif  // QR_RESTORE_ENTRY_INDEX_H_
