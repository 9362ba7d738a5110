// Which parts of a Word package hold the text the user redacts: the main document the package's
// officeDocument relationship names, and the headers, footers, footnotes, endnotes and comments it
// relates to, together with every part whose content type says it is one of those; beside them the
// glossary document of building blocks and the people part the comments' and revisions' authors are
// listed in. Reading and rewriting take their parts from here, so the text the preview showed is
// the text the export rewrites, whatever the parts are called.
#ifndef QR_FORMATS_WORD_PARTS_H_
#define QR_FORMATS_WORD_PARTS_H_

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/office_package.h"

namespace qr {

enum class WordPartKind { kMain, kHeader, kFooter, kFootnotes, kEndnotes, kComments };

struct WordParts {
  std::string main;
  // Every text part by entry name, the main part included.
  std::map<std::string, WordPartKind, std::less<>> text;

  // The parts naming the people behind comments and revisions (their authors' accounts), and the
  // part under its usual name, which blanking covers even when nothing names it.
  std::set<std::string, std::less<>> people;

  // The glossary document: the building blocks (quick parts, AutoText) stored with the
  // document, paragraphs like the body's.
  std::set<std::string, std::less<>> glossary;

  bool is_people(std::string_view entry) const {
    return people.contains(entry) || entry == "word/people.xml";
  }

  const WordPartKind* kind_of(std::string_view entry) const {
    auto it = text.find(entry);
    return it == text.end() ? nullptr : &it->second;
  }
};

// The cause of refusing a Word package without its main document; readers and writers put their
// own prefix ("读取 DOCX 失败: ") before it.
inline constexpr char kNoWordMainPart[] =
    "文件中没有 Word 正文部分（word/document.xml），可能已损坏或不是 Word 文档";

// Fails with kNoWordMainPart when the package names no main document the archive holds.
Result<WordParts> find_word_parts(const OfficePackage& package);

}  // namespace qr

#endif  // QR_FORMATS_WORD_PARTS_H_
