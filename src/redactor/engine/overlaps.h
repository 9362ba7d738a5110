// Reduces the spans of all detection layers to one non-overlapping set.
#ifndef QR_REDACTOR_ENGINE_OVERLAPS_H_
#define QR_REDACTOR_ENGINE_OVERLAPS_H_

#include <cstdint>
#include <vector>

#include "domain/category.h"

namespace qr {

// Prefers the higher-ranked source (dict, then regex, then model), then the longer span, then
// the earlier start, then input order. A losing span is dropped whole. Returns the kept spans
// ordered by start. Empty spans are dropped: they would put a token where there is no text.
std::vector<Span> resolve_overlaps(std::vector<Span> spans);

// The same choice over spans held elsewhere (the layers' own lists, read in order): the
// positions in `spans` of the kept ones, ordered by start. Nothing is copied or moved.
std::vector<std::uint32_t> kept_span_positions(const std::vector<Span*>& spans);

}  // namespace qr

#endif  // QR_REDACTOR_ENGINE_OVERLAPS_H_
