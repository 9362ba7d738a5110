/*
 * Sorts a Word package's parts by role, following the main part's relationships first and content
 * types second. find_word_parts needs the main part before anything else, because the other
 * lookups by relationship start from it. One table drives the loop for headers, footers, notes and
 * comments; the glossary and people parts are gathered afterwards in sets of their own.
 */
#include "formats/word_parts.h"

#include <array>

namespace qr {
namespace {

constexpr std::array<std::string_view, 4> kMainTypes = {
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
    "application/vnd.ms-word.document.macroEnabled.main+xml",
    "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
};

struct TextPartKind {
  std::string_view relationship;  // the kind of the main part's relationship to it
  std::array<std::string_view, 1> content_type;
  WordPartKind kind;
};

constexpr TextPartKind kTextParts[] = {
    {"header",
     {"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"},
     WordPartKind::kHeader},
    {"footer",
     {"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"},
     WordPartKind::kFooter},
    {"footnotes",
     {"application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"},
     WordPartKind::kFootnotes},
    {"endnotes",
     {"application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml"},
     WordPartKind::kEndnotes},
    {"comments",
     {"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"},
     WordPartKind::kComments},
};

}  // namespace

Result<WordParts> find_word_parts(const OfficePackage& package) {
  auto main = package.main_part(kMainTypes);
  if (!main) return Err(kNoWordMainPart);
  WordParts parts;
  parts.main = *main;
  // Entered first, so a later lookup that also yields the main part cannot change its kind:
  // emplace leaves an existing key alone.
  parts.text.emplace(*main, WordPartKind::kMain);
  for (const TextPartKind& k : kTextParts) {
    for (const std::string& part : package.related(*main, k.relationship)) {
      parts.text.emplace(part, k.kind);
    }
    for (const std::string& part : package.parts_of_type(k.content_type)) {
      parts.text.emplace(part, k.kind);
    }
  }
  constexpr std::array<std::string_view, 1> kPeopleType = {
      "application/vnd.openxmlformats-officedocument.wordprocessingml.people+xml"};
  constexpr std::array<std::string_view, 2> kGlossaryType = {
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document.glossary+xml",
      "application/vnd.ms-word.document.glossary+xml"};
  for (const std::string& part : package.related(*main, "glossaryDocument")) {
    parts.glossary.insert(part);
  }
  for (const std::string& part : package.parts_of_type(kGlossaryType)) {
    // A part already held as text is skipped, so its content type alone does not put it in both
    // collections. This needs `text` to be complete by now.
    if (!parts.text.contains(part)) parts.glossary.insert(part);
  }
  for (const std::string& part : package.related(*main, "people")) parts.people.insert(part);
  // The set absorbs parts that the relationship lookup has already found.
  for (const std::string& part : package.parts_of_type(kPeopleType)) parts.people.insert(part);
  return parts;
}

}  // namespace qr
