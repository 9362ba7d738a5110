// A lenient scanner for markup that is not strict XML: the HTML of an altChunk, and the VML of
// legacy drawings, which Excel writes with <br> tags it never closes. It never fails: whatever
// does not form a tag is text. Like the XML reader, every token is a view of its exact source
// bytes and the tokens tile the input, so a writer copies an untouched token by its `raw`.
#ifndef QR_FORMATS_MARKUP_SCAN_H_
#define QR_FORMATS_MARKUP_SCAN_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qr {

enum class MarkupKind {
  kText,         // character data, references unresolved
  kStart,        // <name attrs> or <name attrs/>
  kEnd,          // </name>
  kComment,      // <!-- ... -->
  kCData,        // <![CDATA[ ... ]]>
  kDeclaration,  // <!DOCTYPE ...> and other <!...>
  kPi,           // <?...?>
  kRawText,      // the content of an HTML script or style element, taken as it stands
};

struct MarkupToken {
  MarkupKind kind = MarkupKind::kText;
  std::string_view raw;   // the exact source bytes
  std::string_view name;  // kStart/kEnd: the tag name as written
  // kStart: the bytes between the name and ">" or "/>"; kComment/kCData: the content between
  // the delimiters; kText/kRawText: the same as `raw`.
  std::string_view body;
  bool self_closing = false;  // kStart written as <name/>
};

enum class MarkupDialect {
  kHtml,  // script and style hold raw text; title and textarea hold text only
  kXml,   // every element may hold markup (VML)
};

// The tokens of `input` in order; their `raw` views concatenate to `input`. The work is linear in
// the size of the input whatever it holds, so a crafted chunk cannot stall the loading of its
// document: a byte is looked at by a bounded number of searches (each search that finds nothing
// is remembered). When `work` is given, the bytes looked at are added to it: never more than
// kMarkupScanWorkPerByte times one more than the input's size.
std::vector<MarkupToken> scan_markup(std::string_view input, MarkupDialect dialect,
                                     std::size_t* work = nullptr);
inline constexpr std::size_t kMarkupScanWorkPerByte = 16;

// The part of a tag name after its last ":", in ASCII lower case ("v:TextBox" -> "textbox").
std::string markup_local_name(std::string_view name);

struct MarkupAttribute {
  std::string_view name;
  std::string_view value;  // between the quotes (or the unquoted value), references unresolved
  // The bytes that stand for the value in the tag: with its quotes, or the unquoted value.
  std::string_view written;
};

// Iterates the attributes of a start tag's body; an attribute without a value has an empty one.
class MarkupAttributes {
 public:
  explicit MarkupAttributes(std::string_view body) : rest_(body) {}
  bool next(MarkupAttribute* out);

 private:
  std::string_view rest_;
};

// Resolves the character references of HTML text or attribute values: numeric references and
// the named ones of HTML 4 (with &apos;), each ended by ";". A reference that names nothing
// stands as written, as a browser shows it.
std::string resolve_html_references(std::string_view raw);

// The character of the reference that begins right after an "&" (`after_amp` holds what follows
// it) and the reference's length up to and with its ";", as resolve_html_references reads it;
// none when those bytes begin no reference.
std::optional<std::pair<char32_t, std::size_t>> html_reference_at(std::string_view after_amp);

// The most bytes between "&" and ";" that resolve_html_references looks at: more than any
// reference it resolves holds (names of at most eight letters, "#x" and eight digits), so "&"
// after "&" never searches far for its ";". A reader that asks whether bytes form a reference
// looks no farther, or it would take for one what this leaves as written.
inline constexpr std::size_t kLongestReference = 32;

}  // namespace qr

#endif  // QR_FORMATS_MARKUP_SCAN_H_
