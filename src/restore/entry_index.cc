/*
 * Implements two look-up tables to mapping entries, one keyed by text and one by a category
 * character with a number. Both use open addressing with linear probing over a power-of-two slot
 * array kept at most half full, so every probe ends at the key or at a free slot. The text index
 * keeps its items in a separate list that the slots point into. The number index first tries plain
 * arrays per category and uses its hash slots for what does not fit there.
 */
#include "restore/entry_index.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace qr {

namespace {

// memcpy reads from any address, where a pointer cast would require alignment.
inline std::uint64_t load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Returns 64 bits so that hash_text can shift the value up by 32 without losing it.
inline std::uint64_t load32(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// One multiply-and-fold round: every input bit reaches the high and the low half.
inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

constexpr std::uint64_t kSeed0 = 0xa0761d6478bd642f;
constexpr std::uint64_t kSeed1 = 0xe7037ed1a0b428db;
constexpr std::uint64_t kSeed2 = 0x8ebc6af09c88c6e3;

// Slot arrays start at 16 and are kept at most half full.
std::size_t slots_for(std::size_t count) {
  // Doubling from 16 keeps the size a power of two, which the probes need to wrap with a mask.
  // Eight entries fit 16 slots; nine need 32.
  std::size_t want = 16;
  while (want < 2 * count) want *= 2;
  return want;
}

}  // namespace

bool same_text(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char *p = a.data(), *q = b.data();
  // Two loads that may overlap cover every byte: for 11 bytes they read 0 to 7 and 3 to 10. The 4
  // to 7 case below works the same way.
  if (n >= 8 && n <= 16) {
    return load64(p) == load64(q) && load64(p + n - 8) == load64(q + n - 8);
  }
  if (n >= 4 && n < 8) return load32(p) == load32(q) && load32(p + n - 4) == load32(q + n - 4);
  return n == 0 || std::memcmp(p, q, n) == 0;
}

std::uint64_t hash_text(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t a = 0, b = 0, seed = kSeed0 ^ n;
  if (n >= 8) {
    // Whole words, then the last eight bytes (overlapping the previous word when n is not a
    // multiple of eight).
    std::size_t i = 0;
    // The strict comparison leaves 1 to 16 bytes for the tail. With 16 bytes no round runs and a
    // and b take one half each; with 20, one round runs and a takes bytes 12 to 19.
    for (; i + 16 < n; i += 16) seed = mix(load64(p + i) ^ kSeed1, load64(p + i + 8) ^ seed);
    if (i + 8 < n) {
      a = load64(p + i);
      b = load64(p + n - 8);
    } else {
      a = load64(p + n - 8);
    }
  } else if (n >= 4) {
    a = load32(p) << 32 | load32(p + n - 4);
  } else if (n > 0) {
    // Covers all bytes of lengths 1 to 3; the length mixed into the seed separates texts such as
    // "a" and "aa".
    a = std::uint64_t{static_cast<unsigned char>(p[0])} << 16 |
        std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
        static_cast<unsigned char>(p[n - 1]);
  }
  return mix(kSeed1 ^ n, mix(a ^ kSeed1, b ^ seed) ^ kSeed2);
}

// ---- EntryIndex -------------------------------------------------------------------------------

void EntryIndex::reserve(std::size_t count) {
  items_.reserve(count);
  const std::size_t want = slots_for(count);
  // The table never shrinks, and it is rebuilt only when a larger size is needed.
  if (want <= slots_.size()) return;
  slots_.assign(want, Slot{});
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Slots store the item's position plus one, because 0 marks a free slot.
    place(hash_text(items_[i].key), static_cast<std::uint32_t>(i + 1));
  }
}

// Doubles the table: with 16 slots it reserves for 16 items, which takes 32 slots. An empty table
// starts at 16.
void EntryIndex::grow() { reserve(slots_.empty() ? 8 : slots_.size()); }

// Returns the slot holding the key, or the free slot where it belongs. The low hash bits choose
// the start and the high 32 are compared first, so texts are rarely read for a different key. The
// table must not be empty.
std::size_t EntryIndex::slot_of(std::string_view key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto check = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.item == 0 || (s.check == check && same_text(items_[s.item - 1].key, key))) return i;
  }
}

// For keys known to be absent, as in a rebuild, so it looks for a free slot without comparing
// keys.
void EntryIndex::place(std::uint64_t hash, std::uint32_t item) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].item != 0) i = (i + 1) & mask;
  slots_[i] = Slot{static_cast<std::uint32_t>(hash >> 32), item};
}

void EntryIndex::replace(Item& item, const MappingEntry* entry) {
  // Must precede the assignment below, since it compares with the entry being replaced. Once set,
  // the flag stays set.
  item.several = item.several || item.entry->orig != entry->orig;
  item.entry = entry;
}

void EntryIndex::assign(std::string_view key, const MappingEntry* entry) {
  // Growing comes before the probe because a rebuild moves the slots and would leave the reference
  // below dangling.
  if (2 * (items_.size() + 1) > slots_.size()) grow();
  assert(2 * (items_.size() + 1) <= slots_.size());  // so the probe below finds a free slot
  const std::uint64_t hash = hash_text(key);
  Slot& s = slots_[slot_of(key, hash)];
  if (s.item != 0) {
    replace(items_[s.item - 1], entry);
    return;
  }
  items_.push_back(Item{key, entry});
  s = Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(items_.size())};
}

void EntryIndex::assign_owned(std::string key, const MappingEntry* entry) {
  // An empty table has no slot to probe; the key is then certainly new.
  if (!slots_.empty()) {
    const Slot& s = slots_[slot_of(key, hash_text(key))];
    if (s.item != 0) {
      // The stored key already lives as long as the index; only the entry changes.
      replace(items_[s.item - 1], entry);
      return;
    }
  }
  owned_.push_back(std::move(key));
  assign(owned_.back(), entry);
}

const MappingEntry* EntryIndex::find(std::string_view key, bool* several) const {
  if (several != nullptr) *several = false;
  // Protects slot_of, which needs at least one slot.
  if (items_.empty()) return nullptr;
  const Slot& s = slots_[slot_of(key, hash_text(key))];
  if (s.item == 0) return nullptr;
  const Item& item = items_[s.item - 1];
  if (several != nullptr) *several = item.several;
  return item.entry;
}

// ---- TokenNumberIndex -------------------------------------------------------------------------

namespace {

inline std::uint64_t hash_number(TokenNumber key) {
  return mix(key.number ^ kSeed0, std::uint64_t{key.code} ^ kSeed1);
}

}  // namespace

std::size_t TokenNumberHash::operator()(TokenNumber key) const { return hash_number(key); }

// A count of 100 gives a limit of 201, so numbers 0 to 200 go to arrays; small counts get 64.
void TokenNumberIndex::reserve(std::size_t count) {
  // Room for a list numbered up to twice its size in one category; the limit stays as it is
  // once a key is in, so that every key keeps its place.
  if (size_ == 0) array_limit_ = std::max<std::uint64_t>(64, 2 * std::uint64_t{count} + 1);
}

// Returns arrays_count_ when the character has no array. Hints are stored plus one, with 0 meaning
// none.
std::size_t TokenNumberIndex::array_of(char32_t code) const {
  // Most look-ups are settled by the character's low byte; two characters sharing it are told
  // apart by reading the list.
  if (const std::size_t hint = by_low_byte_[code & 0xFF]; hint != 0 && codes_[hint - 1] == code) {
    return hint - 1;
  }
  std::size_t i = 0;
  while (i < arrays_count_ && codes_[i] != code) ++i;
  return i;
}

// Entries are placed anew because their slot depends on the table size.
void TokenNumberIndex::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots_for(std::max<std::size_t>(old.size(), 8)), Slot{});
  for (const Slot& s : old) {
    if (s.entry != nullptr) slots_[slot_of(TokenNumber{s.code, s.number})] = s;
  }
}

std::size_t TokenNumberIndex::slot_of(TokenNumber key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash_number(key) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.entry == nullptr || (s.number == key.number && s.code == key.code)) return i;
  }
}

// Returns the entry previously held under the key, or null if it was new.
const MappingEntry* TokenNumberIndex::assign(TokenNumber key, const MappingEntry* entry) {
  if (key.number < array_limit_) {
    const std::size_t i = array_of(key.code);
    // The first kArrays characters seen get an array; any later one uses the hash slots even for
    // small numbers. Arrays are not given up, so find takes the same route as assign.
    if (i == arrays_count_ && i < kArrays) {
      codes_[arrays_count_++] = key.code;
      std::uint8_t& hint = by_low_byte_[key.code & 0xFF];
      // The first character with this low byte keeps the hint; others are found by the scan in
      // array_of.
      if (hint == 0) hint = static_cast<std::uint8_t>(arrays_count_);
    }
    if (i < arrays_count_) {
      std::vector<const MappingEntry*>& entries = arrays_[i];
      if (key.number >= entries.size()) {
        // Doubling, within the limit, keeps a list numbered 1, 2, 3, ... from resizing per key.
        const std::uint64_t want = std::max(key.number + 1, 2 * std::uint64_t{entries.size()});
        entries.resize(static_cast<std::size_t>(std::min(want, array_limit_)), nullptr);
      }
      const MappingEntry*& held = entries[static_cast<std::size_t>(key.number)];
      const MappingEntry* before = held;
      if (held == nullptr) ++size_;
      held = entry;
      return before;
    }
  }
  if (2 * (hashed_ + 1) > slots_.size()) grow();
  assert(2 * (hashed_ + 1) <= slots_.size());  // so the probe below finds a free slot
  Slot& s = slots_[slot_of(key)];
  const MappingEntry* before = s.entry;
  // hashed_ counts only the slots in use, which the load check needs, while size_ counts the array
  // entries too.
  if (s.entry == nullptr) ++hashed_, ++size_;
  s = Slot{key.number, entry, key.code};
  return before;
}

const MappingEntry* TokenNumberIndex::find(TokenNumber key) const {
  if (key.number < array_limit_) {
    if (const std::size_t i = array_of(key.code); i < arrays_count_) {
      const std::vector<const MappingEntry*>& entries = arrays_[i];
      // A character with an array has all its numbers below the limit there, so a miss here is
      // final.
      return key.number < entries.size() ? entries[static_cast<std::size_t>(key.number)] : nullptr;
    }
  }
  if (hashed_ == 0) return nullptr;
  // A free slot has a null entry, which is the answer for an unknown key.
  return slots_[slot_of(key)].entry;
}

}  // namespace qr
