// Where the originals stand in the readings of a text (escaped_text.h), searched with one pattern
// search over the originals as the table holds them.
//
// The text as written is searched whole; every other reading only around what its round decoded,
// since elsewhere it reads as the reading it was made from, which was searched already. So the
// search costs one pass over the text and a little around each escape, however many readings
// there are.
//
// A large text (a worksheet of tens of megabytes) is read in slices cut before a byte that cannot
// be part of an escape, each slice's readings searched and then, reading slot by reading slot, the
// stretch across each cut: no match is lost at a cut, and no reading of the whole text is ever
// held at once.
#ifndef QR_FORMATS_CHECK_READING_SEARCH_H_
#define QR_FORMATS_CHECK_READING_SEARCH_H_

#include <cstddef>
#include <functional>
#include <string_view>

#include "formats/check/escaped_text.h"
#include "formats/check/pattern_search.h"

namespace qr {

// A match in reading `reading` of an EscapedText, in that reading's positions. Return false to
// stop the search.
using ReadingMatchVisitor = std::function<bool(std::size_t reading, const PatternMatch& match)>;

// Calls `found` for the matches of `search` in the readings of `text`; `longest`: the bytes of
// the longest pattern. False when `found` stopped the search.
bool search_readings(const EscapedText& text, const PatternSearch& search, std::size_t longest,
                     const ReadingMatchVisitor& found);

// A match in some reading of a text, placed in the text as written.
struct WrittenMatch {
  std::uint32_t pattern = 0;
  WrittenSpan written;
};
using WrittenMatchVisitor = std::function<bool(const WrittenMatch& match)>;

// The same over `written` read as `how`, slice by slice; every match with its written span.
// False when `found` stopped the search.
bool search_written(std::string_view written, TextReadings how, const PatternSearch& search,
                    std::size_t longest, const WrittenMatchVisitor& found);

}  // namespace qr

#endif  // QR_FORMATS_CHECK_READING_SEARCH_H_
