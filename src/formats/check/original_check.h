// Whether a text, an XML part or a run of bytes still holds an original of the mapping table that
// a redacted export applies, in any form it can be stored in (original_forms.h), and the same
// replacement the export made, applied to a value that holds one.
//
// "Holds an original" means what the export's own replacer means: all forms of all originals are
// searched in one pass, and a match counts only when the replacer, given the text around it,
// replaces that stretch. So an amount is found where the rules find it, not wherever its digits
// stand, and a phone number inside a longer number is not found; the check and the export never
// disagree about what an original is. In bytes that are not text, a match must also carry enough
// evidence against chance (match_evidence.h).
//
// The matcher, the replacer and the word boundaries come from the layer that owns the engine,
// through `OriginalCheckParts`. An OriginalCheck is read-only after construction; one instance may
// serve several threads if its search and replacer may.
#ifndef QR_FORMATS_CHECK_ORIGINAL_CHECK_H_
#define QR_FORMATS_CHECK_ORIGINAL_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "formats/check/original_forms.h"
#include "formats/check/xml_values.h"
#include "formats/replacer.h"
#include "formats/xml_places.h"

namespace qr {

struct PatternMatch {
  std::uint32_t pattern = 0;  // index into the pattern list the search was built from
  std::size_t start = 0;
  std::size_t end = 0;
};

// A multi-pattern search over bytes: leftmost-longest, non-overlapping matches, in order; one
// pass over the bytes whatever the number of patterns.
class PatternSearch {
 public:
  virtual ~PatternSearch() = default;
  virtual std::vector<PatternMatch> find_all(std::string_view bytes) const = 0;
};

using PatternSearchFactory =
    std::function<std::unique_ptr<PatternSearch>(const std::vector<std::string>& patterns)>;

// Whether [start, end) of `text` cuts through a word or number of ASCII (or full-width) digits and
// letters, as the export's own matcher decides it.
using WordCut = std::function<bool(std::string_view text, std::size_t start, std::size_t end)>;

// What a check is built from: the export's own pieces.
struct OriginalCheckParts {
  // Every original the export replaces, amounts included (empty ones are ignored).
  std::vector<std::string> originals;
  // Every token the export writes in their place: a character of a token ("金" of "〔金01〕")
  // standing in a token is no original, and replacing it would break the token.
  std::vector<std::string> tokens;
  const Replacer* replacer = nullptr;  // the export's own, kept by reference
  PatternSearchFactory make_search;
  WordCut cuts_word;
};

class OriginalCheck {
 public:
  explicit OriginalCheck(const OriginalCheckParts& parts);

  // Whether some form an original takes in UTF-8 text occurs in `bytes` at all, or a reference
  // or escape (character reference, percent-encoding, `_xHHHH_`, in any case of its hex digits)
  // that stands for a character of an original: a text or XML part without either needs no
  // closer look. Never false when text_holds or xml_holds would find something there.
  bool may_hold(std::string_view bytes) const;

  // The form in which a text holds an original: as it stands, or read through its character
  // references, percent-encoding or `_xHHHH_` escapes. `in_attribute`: a match that cuts a word
  // of ASCII digits and letters does not count (an attribute value can be an identifier, where a
  // short original inside a longer code is chance).
  std::optional<OriginalForm> text_holds(std::string_view text, bool in_attribute = false) const;
  // The same for one value of an XML part; a formula holds an original only in its string literals.
  std::optional<OriginalForm> value_holds(std::string_view value, XmlValueKind kind) const;
  // The same for a whole XML part, its values read as visit_xml_values reads them.
  Result<std::optional<OriginalForm>> xml_holds(std::string_view xml,
                                                const XmlValueScope* scope) const;
  // The same for bytes that are not text, matches weighed against chance.
  std::optional<OriginalForm> binary_holds(std::string_view bytes) const;

  // The value with the export's replacement made, in the form that held the original (a
  // percent-encoded link is decoded, replaced and encoded again; a formula's literals are
  // replaced); none when it holds none.
  std::optional<std::string> rewrite_value(std::string_view value, XmlValueKind kind) const;
  // A whole text part with the replacement made, as it stands or in its `_xHHHH_` escapes (a
  // text read through its references or percent-encoding cannot be written back so); none when
  // it holds no original it can rewrite.
  std::optional<std::string> rewrite_text(std::string_view text) const;

 private:
  std::optional<std::string> rewrite_reading(std::string_view value, XmlValueKind kind,
                                             bool whole_part) const;
  // The export's edits in `view` that replace an original standing there: none unless an
  // original's UTF-8 form occurs in it, never one inside a token of the table, nor one that cuts
  // a word when `in_attribute`.
  TextEdits original_edits(std::string_view view, bool in_attribute) const;
  // Whether a reference or escape in `bytes` stands for a character some original holds.
  bool escape_spells_original(std::string_view bytes) const;

  std::vector<std::string> originals_;
  std::vector<FormPattern> patterns_;
  const Replacer* replacer_;
  WordCut cuts_word_;
  std::unordered_set<char32_t> original_chars_;
  // Over the forms a UTF-8 text can hold (the first `text_forms_` patterns); the same followed by
  // the tokens; and over every form. Text parts are most of an archive's bytes, and the UTF-16
  // and GB18030 forms would only slow their search; the quick look needs no tokens, which a
  // redacted part holds by the thousand.
  std::size_t text_forms_ = 0;
  std::unique_ptr<PatternSearch> quick_search_;
  std::unique_ptr<PatternSearch> text_search_;
  std::unique_ptr<PatternSearch> search_;
  double evidence_needed_ = 0;
};

}  // namespace qr

#endif  // QR_FORMATS_CHECK_ORIGINAL_CHECK_H_
