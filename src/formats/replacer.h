// The replacer: the one seam between the document writers and the engine. Given one stretch of a
// document's text it says which stretches of it to replace, and with what.
//
// The writers need the places, not only the new text: a changed character must land in the run
// that held the replaced one, and everything between two replacements must stay where it was.
// A replacer built from a whole-text function (text in, new text out) finds its places by a
// character diff between the two texts.
#ifndef QR_FORMATS_REPLACER_H_
#define QR_FORMATS_REPLACER_H_

#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qr {

// The bytes [start, end) of a stretch are to be replaced by `text` (start == end: an insertion).
struct TextEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;

  friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// Disjoint edits in increasing order, on character boundaries.
using TextEdits = std::vector<TextEdit>;

class Replacer {
 public:
  using EditsFn = std::function<TextEdits(std::string_view)>;
  using TextFn = std::function<std::string(std::string_view)>;

  // Changes nothing.
  Replacer() = default;

  // A whole-text function (a lambda, a function object) returning the new text.
  template <typename F>
  requires std::convertible_to<std::invoke_result_t<const F&, std::string_view>, std::string>
  Replacer(F f) : text_fn_(std::move(f)) {}  // NOLINT: implicit on purpose

  // A function that reports its edits itself.
  static Replacer from_edits(EditsFn fn) {
    Replacer r;
    r.edits_fn_ = std::move(fn);
    return r;
  }

  TextEdits edits(std::string_view text) const;
  std::string operator()(std::string_view text) const;

 private:
  EditsFn edits_fn_;
  TextFn text_fn_;
};

// `text` with the edits made.
std::string apply_text_edits(std::string_view text, const TextEdits& edits);

// The edits that turn `before` into `after`: a shortest character diff (common beginning and end
// kept as they are), with touching edits merged. A very large difference gives one edit from the
// first to the last differing character.
TextEdits diff_text_edits(std::string_view before, std::string_view after);

}  // namespace qr

#endif  // QR_FORMATS_REPLACER_H_
