// Whether a text, an XML part or a run of bytes still holds an original of the mapping table that
// a redacted export applies, and the same replacement the export made, applied to a value that
// holds one.
//
// The table is searched once, as it holds the originals: a text is read through its escapes
// instead (escaped_text.h), so a name written as character references, percent-encoded or as
// `_xHHHH_`, or partly so, is found by the same search as the name written plainly. The search is
// the export's own automaton where it has one (the layer that owns the engine supplies it), and
// each match counts only when the export's replacer, given the text around it, replaces that
// stretch: an amount is found where the rules find it, not wherever its digits stand, a phone
// number inside a longer number is not found, and a character of a token ("金" of "〔金01〕") is no
// original. The check and the export never disagree about what an original is.
//
// Bytes that are not text are searched the same way, and also for the UTF-16 and GB18030 forms of
// the originals (original_forms.h), built the first time such bytes are read and kept for the
// rest of the export; a match there must also carry enough evidence against chance
// (match_evidence.h).
//
// Thread rule: an OriginalCheck is read-only after construction but for the byte forms and the
// token index, each built once under a std::once_flag; one instance may serve several threads if
// its search and replacer may.
#ifndef QR_FORMATS_CHECK_ORIGINAL_CHECK_H_
#define QR_FORMATS_CHECK_ORIGINAL_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/check/escaped_text.h"
#include "formats/check/original_forms.h"
#include "formats/check/pattern_search.h"
#include "formats/check/xml_values.h"
#include "formats/replacer.h"
#include "formats/xml_places.h"

namespace qr {

// Whether [start, end) of `text` cuts through a word or number of ASCII (or full-width) digits and
// letters, as the export's own matcher decides it.
using WordCut = std::function<bool(std::string_view text, std::size_t start, std::size_t end)>;

// What a check is built from: the export's own pieces.
struct OriginalCheckParts {
  // Every original the export replaces, amounts included, as the table holds them (views into
  // the table, which outlives the check; empty ones are never found).
  std::vector<std::string_view> originals;
  // A search over `originals` as UTF-8 (pattern i is originals[i]): the export's own automaton
  // where it has one.
  std::unique_ptr<PatternSearch> search;
  // Every token the export writes in their place (views, as `originals`).
  std::vector<std::string_view> tokens;
  const Replacer* replacer = nullptr;  // the export's own, kept by reference
  // Builds the search over the byte forms, the first time bytes that are not text are read.
  PatternSearchFactory make_search;
  WordCut cuts_word;
};

// Which readings of a text a rewrite replaces originals in.
enum class Readings : std::uint8_t {
  kAsWritten,  // only the text as written
  kEvery,      // also what its escapes spell, written back in the escape's form
};

class OriginalCheck {
 public:
  explicit OriginalCheck(OriginalCheckParts parts);
  ~OriginalCheck();
  OriginalCheck(OriginalCheck&&) noexcept;
  OriginalCheck& operator=(OriginalCheck&&) = delete;
  OriginalCheck(const OriginalCheck&) = delete;
  OriginalCheck& operator=(const OriginalCheck&) = delete;

  // Whether an original stands in some reading of `bytes` (read as stored) at all, before the
  // replacer is asked, or a workbook's text is split in them (may_split_shown_text): a text or XML
  // part without either needs no closer look. Never false when text_holds or xml_holds would find
  // something there. A large part is read in slices, never copied whole.
  bool may_hold(std::string_view bytes) const;

  // The form in which a text holds an original: as it stands, or read through its character
  // references, percent-encoding or `_xHHHH_` escapes. `in_attribute`: a match that cuts a word
  // of ASCII digits and letters does not count (an attribute value can be an identifier, where a
  // short original inside a longer code is chance).
  std::optional<OriginalForm> text_holds(std::string_view text, bool in_attribute = false) const;
  // The same for one value of an XML part as visit_xml_values reads it; a formula, a number
  // format and a defined name are read as the texts they show (workbook_values.h).
  std::optional<OriginalForm> value_holds(std::string_view value, XmlValueKind kind) const;
  // The same for a whole XML part, its values read as visit_xml_values reads them.
  Result<std::optional<OriginalForm>> xml_holds(std::string_view xml,
                                                const XmlValueScope* scope) const;
  // The same for bytes that are not text, matches weighed against chance.
  std::optional<OriginalForm> binary_holds(std::string_view bytes) const;

  // The value with the export's replacement made where an original stands, in the form that
  // wrote it (a percent-encoded name becomes the percent-encoded token; a formula, a number format
  // and a defined name are rewritten as the rewrite would); none when it holds none.
  std::optional<std::string> rewrite_value(std::string_view value, XmlValueKind kind) const;
  // A whole text part with the replacement made in the readings asked for; none when it holds no
  // original there.
  std::optional<std::string> rewrite_text(std::string_view text, Readings readings) const;

 private:
  struct Found {
    std::size_t reading = 0;
    OriginalForm form = OriginalForm::kUtf8;
  };
  struct Lazy;

  std::optional<Found> holds(std::string_view text, TextReadings how, bool in_attribute) const;
  std::optional<std::string> rewrite_once(std::string_view text, TextReadings how,
                                          bool in_attribute, Readings which) const;
  std::optional<std::string> rewritten(std::string_view text, TextReadings how, bool in_attribute,
                                       Readings which) const;
  // The export's edits in reading `text` that replace an original standing there, but those
  // inside a token and, when `in_attribute`, those that cut a word.
  TextEdits original_edits(std::string_view text, bool in_attribute) const;
  bool inside_token(std::string_view text, const TextEdit& edit) const;
  std::optional<OriginalForm> byte_forms_hold(std::string_view bytes) const;

  OriginalCheckParts parts_;
  std::size_t longest_ = 0;  // bytes of the longest original
  double evidence_needed_ = 0;
  std::unique_ptr<Lazy> lazy_;
};

}  // namespace qr

#endif  // QR_FORMATS_CHECK_ORIGINAL_CHECK_H_
