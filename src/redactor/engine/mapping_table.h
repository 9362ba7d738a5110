// Placeholder tokens and the table that gives the same replaced text the same token.
#ifndef QR_REDACTOR_ENGINE_MAPPING_TABLE_H_
#define QR_REDACTOR_ENGINE_MAPPING_TABLE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_set.h"
#include "domain/category.h"
#include "domain/mapping.h"
#include "restore/token_forms.h"

namespace qr {

// Opening bracket, category code, counter with at least two digits, closing bracket: 〔人01〕.
std::string format_token(PlaceholderStyle style, EntityCategory category, std::uint64_t counter);

struct TokenLookup {
  const MappingEntry* stored;  // the table's entry; valid until the next mint
  MappingEntry occurrence;     // what this occurrence reports (the span's own confidence)
  bool minted;
};

// The memory of one token scope: a batch when mappings are shared, else one document.
class MappingTable {
 public:
  // `taken_keys` (sealed; may be null) lists numbers the batch's own texts already show in a
  // token's shape: minting steps over them, so a restore can never turn the user's literal text
  // into an original. It must outlive the table.
  explicit MappingTable(const TokenKeySet* taken_keys = nullptr) : taken_keys_(taken_keys) {}

  // Seeds an empty table with the tokens shown earlier in the session, in list order: a seeded
  // original keeps its token whenever it is found again, and each category's counter starts
  // after the highest number any listed token of that category shows, so that no earlier token
  // is ever minted again for another original. Only tokens in a minted shape (either bracket
  // style) seed; a token listed for several originals (by its normalised key, so 〔人01〕 and
  // 【人01】 are one token) seeds none of them, though its number still counts; an original
  // listed with several tokens keeps the first.
  void seed(const std::vector<MappingEntry>& prior);

  TokenLookup token_for(const Span& span, PlaceholderStyle style);

  // The same look-up without the occurrence's copy, taking the span's text for a new entry
  // instead of copying it (the span's text is then empty; the entry's `orig` holds it): the index
  // of the span's entry in entries() and whether it was minted now. The redaction loop reads the
  // entry in place.
  std::pair<std::size_t, bool> entry_for(Span&& span, PlaceholderStyle style);

  // Entries in minting order.
  const std::vector<MappingEntry>& entries() const { return entries_; }
  // The entries handed over when the table is done with (a batch's shared list).
  std::vector<MappingEntry> take_entries() && { return std::move(entries_); }

 private:
  // One slot of the index from original text to entry: the entry's position plus one (0: free)
  // and the text's hash. Open addressing over the entries' own texts instead of a map keeping a
  // second copy of each original in a node of its own.
  struct Slot {
    std::size_t entry = 0;
    std::size_t hash = 0;
  };
  // The slot holding `orig`, or the free slot where it belongs.
  std::size_t find_slot(std::string_view orig, std::size_t hash);
  void grow();
  static constexpr std::array<std::size_t, 15> filled_hints() {
    std::array<std::size_t, 15> out{};
    out.fill(TokenKeySet::kNoHint);
    return out;
  }
  std::pair<std::size_t, bool> find_or_mint(const Span& span, PlaceholderStyle style,
                                            std::string* take_text);

  const TokenKeySet* taken_keys_;
  std::vector<MappingEntry> entries_;
  std::array<std::uint64_t, 15> counters_{};
  // Where each category's counter stands among the taken keys (counters only go up).
  std::array<std::size_t, 15> taken_hints_ = filled_hints();
  std::vector<Slot> slots_;  // a power of two in size, at most half full
};

}  // namespace qr

#endif  // QR_REDACTOR_ENGINE_MAPPING_TABLE_H_
