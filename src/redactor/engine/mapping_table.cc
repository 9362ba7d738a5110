/*
 * Gives each distinct original text one entry and one token, numbered separately for each
 * category. A hash table with linear probing finds entries by text, storing their positions plus
 * one so that zero can mark a free slot. `token_for` and `entry_for` share one path that looks the
 * text up and mints on a miss; `seed` can load prior entries before that and raises the counters
 * past their numbers.
 */
#include "redactor/engine/mapping_table.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/text_hash.h"
#include "restore/entry_index.h"
#include "restore/restore.h"

namespace qr {

namespace {

// Brackets and category codes are all three-byte characters, so a token is copied in fixed
// pieces the compiler writes as plain moves.
constexpr bool all_three_bytes() {
  for (PlaceholderStyle style : kAllPlaceholderStyles) {
    if (brackets(style).open.size() != 3 || brackets(style).close.size() != 3) return false;
  }
  for (std::string_view code : kEntityCategoryCodes) {
    if (code.size() != 3) return false;
  }
  return true;
}
// Guards the fixed three-byte copies in `format_token`: a longer piece would be cut short and a
// shorter one read past its end.
static_assert(all_three_bytes());

}  // namespace

std::string format_token(PlaceholderStyle style, EntityCategory category, std::uint64_t counter) {
  // By hand into a buffer and then one string, short enough to stay inside it: a long document
  // mints thousands of tokens.
  const Brackets b = brackets(style);
  char buffer[3 + 3 + 21 + 3];
  std::memcpy(buffer, b.open.data(), 3);
  std::memcpy(buffer + 3, category_code(category).data(), 3);
  char* out = buffer + 6;
  // Pads to at least two digits: 7 gives "07", 10 stays "10" and 123 stays "123".
  if (counter < 10) *out++ = '0';
  out = std::to_chars(out, buffer + sizeof buffer - 3, counter).ptr;
  std::memcpy(out, b.close.data(), 3);
  return std::string(buffer, out + 3);
}

namespace {

// Whether `token` is written as minting writes the key it reads as, in either bracket style.
bool minted_shape(std::string_view token, TokenNumber key) {
  const auto category = category_from_code_point(key.code);
  if (!category) return false;
  for (PlaceholderStyle style : kAllPlaceholderStyles) {
    // Formatting the key again and comparing whole tokens rejects other spellings of the same
    // number, such as a 7 without its leading zero.
    if (token == format_token(style, *category, key.number)) return true;
  }
  return false;
}

}  // namespace

// Takes two passes because a token's conflict may only show later in the list: the first reads
// every key and raises the counters, the second stores the entries that qualify.
void MappingTable::seed(const std::vector<MappingEntry>& prior) {
  assert(entries_.empty() && "seeded before the first mint");
  std::vector<std::optional<TokenNumber>> keys;
  keys.reserve(prior.size());
  std::unordered_map<TokenNumber, const std::string*, TokenNumberHash> orig_of;
  std::unordered_set<TokenNumber, TokenNumberHash> several;
  for (const MappingEntry& e : prior) {
    const std::optional<TokenNumber> key = token_key_of(e.token);
    keys.push_back(key);
    if (!key) continue;
    if (const auto category = category_from_code_point(key->code)) {
      std::uint64_t& counter = counters_[category_index(*category)];
      // Raised even for entries the second pass leaves out, so their numbers are not minted again.
      // Prior numbers 3 and 7 leave the counter at 7, and the next candidate is 8.
      counter = std::max(counter, key->number);
    }
    const auto [it, fresh] = orig_of.try_emplace(*key, &e.orig);
    // A token repeated with the same original is no conflict; with different originals it is
    // ambiguous, and none of its entries is stored.
    if (!fresh && *it->second != e.orig) several.insert(*key);
  }
  for (std::size_t i = 0; i < prior.size(); ++i) {
    const MappingEntry& e = prior[i];
    if (e.orig.empty() || !keys[i] || several.contains(*keys[i])) continue;
    if (!minted_shape(e.token, *keys[i])) continue;
    const std::size_t hash = text_hash(e.orig);
    const std::size_t slot = find_slot(e.orig, hash);
    // For a repeated original, the first entry that qualifies wins.
    if (slots_[slot].entry != 0) continue;
    entries_.push_back(e);
    slots_[slot] = {entries_.size(), hash};
    if (2 * entries_.size() > slots_.size()) grow();
  }
}

TokenLookup MappingTable::token_for(const Span& span, PlaceholderStyle style) {
  const auto [index, minted] = find_or_mint(span, style, nullptr);
  const MappingEntry& stored = entries_[index];
  MappingEntry occurrence = stored;
  // Only the returned copy takes this span's confidence; the stored entry keeps the one it was
  // created with.
  if (span.confidence) occurrence.confidence = span.confidence;
  return {&stored, std::move(occurrence), minted};
}

std::pair<std::size_t, bool> MappingTable::entry_for(Span&& span, PlaceholderStyle style) {
  return find_or_mint(span, style, &span.text);
}

std::pair<std::size_t, bool> MappingTable::find_or_mint(const Span& span, PlaceholderStyle style,
                                                        std::string* take_text) {
  const std::size_t hash = text_hash(span.text);
  std::size_t slot = find_slot(span.text, hash);
  // The lookup goes by text alone, so a text met again under another category keeps its first
  // entry and token.
  if (slots_[slot].entry != 0) return {slots_[slot].entry - 1, false};
  const auto category = static_cast<std::size_t>(span.category);
  std::uint64_t& counter = counters_[category];
  ++counter;
  if (taken_keys_ != nullptr && !taken_keys_->empty()) {
    // Steps over numbers already taken: with the counter at 4 and 5 and 6 taken, the new token
    // gets 7. The counter never falls, so the numbers asked about in a category only rise.
    while (taken_keys_->contains_ascending(span.category, counter, taken_hints_[category])) {
      ++counter;
    }
  }
  MappingEntry entry;
  entry.token = format_token(style, span.category, counter);
  // The caller's text is moved out only here, after the lookup, so a hit leaves it intact.
  if (take_text != nullptr) {
    entry.orig = std::move(*take_text);
  } else {
    entry.orig = span.text;
  }
  entry.category = span.category;
  entry.source = span.source;
  entry.confidence = span.confidence;
  entries_.push_back(std::move(entry));
  // Must come before `grow`, which rearranges the slots and would make this index stale.
  slots_[slot] = {entries_.size(), hash};
  // At most half full, so a probe ends soon at a free slot.
  if (2 * entries_.size() > slots_.size()) grow();
  assert(2 * entries_.size() <= slots_.size());
  return {entries_.size() - 1, true};
}

// Returns the slot holding `orig`, or the free one where it belongs. The mask works because the
// size starts at 64 and only doubles: hash 130 starts at slot 2, and probing wraps from 63 to 0.
// The loop needs a free slot to end on a miss.
std::size_t MappingTable::find_slot(std::string_view orig, std::size_t hash) {
  if (slots_.empty()) slots_.resize(64);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.entry == 0 || (s.hash == hash && entries_[s.entry - 1].orig == orig)) return i;
  }
}

void MappingTable::grow() {
  std::vector<Slot> old = std::move(slots_);
  // The 33rd entry takes 64 slots to 128. Stored hashes place each entry again without reading its
  // text, and no equality test is needed because the originals are distinct.
  slots_.assign(2 * old.size(), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.entry == 0) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

}  // namespace qr
