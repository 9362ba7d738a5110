// Puts the replaced texts back into text that returns from outside, matching tokens exactly or,
// when the token was mangled on the way (other brackets or none, blanks, full-width digits, a
// dropped leading zero), fuzzily: held back until the user confirms.
#ifndef QR_RESTORE_RESTORE_H_
#define QR_RESTORE_RESTORE_H_

#include <re2/re2.h>

#include <mutex>
#include <string>
#include <string_view>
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

// The look-up tables of one mapping list, built once and used for any number of texts (an
// export restores every paragraph or cell of a document with the same list). It points into
// `mappings`, which must outlive it.
class Restorer {
 public:
  explicit Restorer(const std::vector<MappingEntry>& mappings);

  DocRestoreResult restore(std::string_view doc_id, std::string_view text,
                           bool fuzzy_confirmed) const;

  // The restored text alone, the same as restore's; for writers that need no segments.
  std::string restore_text(std::string_view text, bool fuzzy_confirmed) const;

 private:
  struct Piece;

  // The stretches of `text` that become segments of their own, in order.
  std::vector<Piece> find_pieces(std::string_view text) const;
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

  // The entry a scanner match in `text` stands for (null: none) and whether it was found
  // exactly.
  const MappingEntry* find_match(std::string_view text, const TokenMatch& m, bool* exact) const;
  void build_text_indexes() const;

  const std::vector<MappingEntry>& mappings_;
  // Every token with a category character and a number has its normalised key here, so most
  // tokens are settled by this index alone; the text indexes are built only for a token whose
  // number another listed token shares, or one without such a key.
  TokenNumberIndex numbered_;
  mutable std::once_flag text_indexes_built_;
  mutable EntryIndex exact_;  // token text
  mutable EntryIndex fuzzy_;  // token without brackets and blanks
};

DocRestoreResult restore_document(std::string_view doc_id, std::string_view text,
                                  const std::vector<MappingEntry>& mappings, bool fuzzy_confirmed);

}  // namespace qr

#endif  // QR_RESTORE_RESTORE_H_
