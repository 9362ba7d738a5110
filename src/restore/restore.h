// Puts the replaced texts back into text that returns from outside, matching tokens exactly or,
// when the token was mangled on the way (other brackets or none, blanks, full-width digits, a
// dropped leading zero), fuzzily: held back until the user confirms. A token the table does not
// know, or gives several originals for, is flagged and never put back.
#ifndef QR_RESTORE_RESTORE_H_
#define QR_RESTORE_RESTORE_H_

#include <re2/re2.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/mapping.h"
#include "domain/results.h"
#include "restore/entry_index.h"

namespace qr {

// The process-wide token scanner, compiled on first use.
const RE2& token_scanner();
std::string_view token_scanner_pattern_text();

// The fuzzy key of a token: brackets peeled off both ends, then every White_Space removed.
std::string strip_brackets(std::string_view text);

// The normalised key of a listed token (its brackets peeled off and its blanks removed), when it
// has a category-range character and digits.
std::optional<TokenNumber> token_key_of(std::string_view token);

// The look-up tables of one mapping list, built once and used for any number of texts (an
// export restores every paragraph or cell of a document with the same list). It points into
// `mappings`, which must outlive it. Read-only after construction but for the text indexes, which
// the first look-up that needs them builds under a once-flag: one instance may serve several
// threads.
//
// What a token-shaped stretch becomes:
// - the table gives it one original (however many entries say so): put back when found exactly,
//   held back as `fuzzy` until the user confirms when found only loosely;
// - the table gives it several originals (two documents with tables of their own, an imported
//   table beside the session's): `ambiguous`, never put back, whatever the user confirmed;
// - the table does not know it, and it is a scanner match whose character is a category code, or
//   a damaged shape with a placeholder bracket at an edge: `unknown`, left as it stands.
class Restorer {
 public:
  explicit Restorer(const std::vector<MappingEntry>& mappings);

  DocRestoreResult restore(std::string_view doc_id, std::string_view text,
                           bool fuzzy_confirmed) const;

  // The restored text alone, the same as restore's; for writers that need no segments.
  std::string restore_text(std::string_view text, bool fuzzy_confirmed) const;

 private:
  enum class PieceKind : std::uint8_t { none, exact, loose, unknown, ambiguous };
  struct Piece;
  // The entries of each ambiguous stretch of one text, in list order.
  using Groups = std::vector<std::vector<const MappingEntry*>>;
  struct Pieces;
  // What one stretch stands for. `entry`: the entry put back or offered (exact, loose), the
  // first of its group (ambiguous); `group`: an ambiguous stretch's place in its Groups.
  struct Resolution {
    PieceKind kind = PieceKind::none;
    std::uint32_t group = 0;
    const MappingEntry* entry = nullptr;
  };
  static Resolution ambiguous(std::vector<const MappingEntry*> group, Groups& groups);

  // The stretches of `text` that become segments of their own, in order.
  Pieces find_pieces(std::string_view text) const;
  static bool restores(const Piece& p, bool fuzzy_confirmed);
  // The restored text's byte length and the number of segments, in one pass over the pieces.
  struct Sizes {
    std::size_t bytes = 0;
    std::size_t segments = 0;
  };
  static Sizes restored_size(std::string_view text, const std::vector<Piece>& pieces,
                             bool fuzzy_confirmed);
  static std::string write_text(std::string_view text, const std::vector<Piece>& pieces,
                                bool fuzzy_confirmed);

  // What a scanner match in `text` stands for.
  Resolution find_match(std::string_view text, const TokenMatch& m, Groups& groups) const;
  // A key with several originals: the entries whose token is `raw`, else those whose fuzzy key
  // is `inner`'s, else all of them, settled as one.
  static Resolution choose(const std::vector<const MappingEntry*>& keyed, std::string_view raw,
                           std::string_view inner, Groups& groups);
  // The keyless entries (no category character and digits the key reads) of one text key.
  std::vector<const MappingEntry*> with_token(std::string_view raw) const;
  std::vector<const MappingEntry*> with_fuzzy_key(std::string_view key) const;
  void build_text_indexes() const;

  const std::vector<MappingEntry>& mappings_;
  // Every token with a category character and a number has its normalised key here, so most
  // tokens are settled by this index alone; the text indexes are built only for a token whose
  // number another listed token shares, or one without such a key.
  TokenNumberIndex numbered_;
  // The keys whose entries carry different originals, each with those entries in list order;
  // empty for a table in which every token stands for one original.
  std::unordered_map<TokenNumber, std::vector<const MappingEntry*>, TokenNumberHash> several_;
  mutable std::once_flag text_indexes_built_;
  mutable EntryIndex exact_;  // token text
  mutable EntryIndex fuzzy_;  // token without brackets and blanks
};

DocRestoreResult restore_document(std::string_view doc_id, std::string_view text,
                                  const std::vector<MappingEntry>& mappings, bool fuzzy_confirmed);

}  // namespace qr

#endif  // QR_RESTORE_RESTORE_H_
