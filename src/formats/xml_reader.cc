/*
 * Cuts XML text into events by scanning bytes from `pos_`, with no tree built and no input copied.
 * `next` handles character data itself and sends a "<" to `read_markup`, which picks a reader by
 * the byte after it. Each reader finds the end of its markup, fills in views of the input, and
 * moves `pos_` only once the event is accepted; a failure goes through `fail` and ends the reading
 * for good. `open_` ties each end tag to the start tag read before it. `XmlAttributes` and
 * `xml_unescape` work later, on the views an event carries, so the input must outlive all of them.
 */
#include "formats/xml_reader.h"

#include <cstdint>

#include "base/message.h"
#include "base/text.h"

namespace qr {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes that end a tag name. Everything else, UTF-8 sequences included, may be part of one.
bool ends_name(char c) { return is_space(c) || c == '/' || c == '>' || c == '?'; }

// Looks at the first byte only. "=", quotes, "!" and "&" are refused here but not by `ends_name`,
// so they may still occur later in a tag name.
bool starts_name(char c) {
  return !ends_name(c) && c != '<' && c != '=' && c != '"' && c != '\'' && c != '!' && c != '&';
}

// A short, displayable excerpt of hostile input for an error text.
std::string snippet(std::string_view s) { return utf8_lossy(s.substr(0, 40)); }

// Where a start tag's attributes leave XML's form (white space, a name, "=", a quoted value), or
// npos.
std::size_t malformed_attribute_at(std::string_view attrs) {
  // Stricter than `ends_name`: "=" and quotes end an attribute name too, and a stray "<", ">" or
  // "/" stops the scan, so the test for "=" below then fails.
  const auto ends_attr_name = [](char c) {
    return is_space(c) || c == '=' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '/';
  };
  std::size_t i = 0;
  while (true) {
    // Remembers where the white space should begin, so that `name == gap` below means there was
    // none. In ` a="1"b="2"` the first value closes at 5, the next round starts with gap 6 and
    // name 6, and 6 is returned. The other failures also return the start of the name, not the
    // byte that broke the form.
    const std::size_t gap = i;
    while (i < attrs.size() && is_space(attrs[i])) ++i;
    if (i >= attrs.size()) return std::string_view::npos;
    const std::size_t name = i;
    while (i < attrs.size() && !ends_attr_name(attrs[i])) ++i;
    if (name == gap || i == name) return name;
    while (i < attrs.size() && is_space(attrs[i])) ++i;
    if (i >= attrs.size() || attrs[i] != '=') return name;
    ++i;
    while (i < attrs.size() && is_space(attrs[i])) ++i;
    if (i >= attrs.size() || (attrs[i] != '"' && attrs[i] != '\'')) return name;
    const std::size_t close = attrs.find(attrs[i], i + 1);
    if (close == std::string_view::npos) return name;
    i = close + 1;
  }
}

// The name is a view into `s` and can be empty. The tag readers rule that out beforehand with
// `starts_name`; `read_pi` tests for it afterwards.
std::string_view take_name(std::string_view s, std::size_t from) {
  std::size_t end = from;
  while (end < s.size() && !ends_name(s[end])) ++end;
  return s.substr(from, end - from);
}

}  // namespace

std::string_view xml_local_name(std::string_view qname) {
  const std::size_t colon = qname.rfind(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Consumes `rest_` from the front, so one object gives a single pass. Each round that does not
// return removes at least one byte, which is what ends the loop on malformed input.
bool XmlAttributes::next(XmlAttribute* out) {
  while (true) {
    std::size_t i = 0;
    while (i < rest_.size() && is_space(rest_[i])) ++i;
    if (i >= rest_.size()) return false;
    const std::size_t name_start = i;
    while (i < rest_.size() && !is_space(rest_[i]) && rest_[i] != '=' && rest_[i] != '"' &&
           rest_[i] != '\'')
      ++i;
    const std::string_view name = rest_.substr(name_start, i - name_start);
    while (i < rest_.size() && is_space(rest_[i])) ++i;
    if (name.empty() || i >= rest_.size() || rest_[i] != '=') {
      // Malformed: skip this token (at least one byte) and look for the next attribute.
      rest_.remove_prefix(i > name_start ? i : name_start + 1);
      continue;
    }
    ++i;
    while (i < rest_.size() && is_space(rest_[i])) ++i;
    if (i >= rest_.size() || (rest_[i] != '"' && rest_[i] != '\'')) {
      // Only the name and "=" are dropped here; the unquoted value stays and is read as the next
      // token. With `a=b c="1"`, the rest becomes `b c="1"`, then `b` is skipped for lack of "=",
      // and `c` is returned.
      rest_.remove_prefix(i);
      continue;
    }
    const char quote = rest_[i];
    const std::size_t close = rest_.find(quote, i + 1);
    if (close == std::string_view::npos) {
      // Without a closing quote there is no telling where the next attribute would begin, so the
      // rest is given up and later calls return false as well.
      rest_ = {};
      return false;
    }
    out->name = name;
    out->raw_value = rest_.substr(i + 1, close - i - 1);
    rest_.remove_prefix(close + 1);
    return true;
  }
}

// A non-empty `error_` is also the flag that `next` tests, so `text` must not be empty or the
// reader would carry on after a failure.
Result<XmlEvent> XmlReader::fail(std::string text) {
  error_ = std::move(text);
  return Err(error_);
}

Result<XmlEvent> XmlReader::next() {
  if (!error_.empty()) return Err(error_);
  // Reached again on each further call, since `pos_` no longer moves. Elements still open are not
  // an error here; a caller that cares can look at `depth()`.
  if (pos_ >= input_.size()) {
    XmlEvent eof;
    eof.offset = input_.size();
    return eof;
  }
  if (input_[pos_] == '<') return read_markup();
  // The byte at `pos_` is not "<", so the text event holds at least one byte and `pos_` moves
  // forward.
  std::size_t end = input_.find('<', pos_);
  if (end == std::string_view::npos) end = input_.size();
  XmlEvent ev;
  ev.kind = XmlEventKind::kText;
  ev.offset = pos_;
  ev.raw = ev.body = input_.substr(pos_, end - pos_);
  pos_ = end;
  return ev;
}

Result<XmlEvent> XmlReader::read_markup() {
  const std::size_t start = pos_;
  // A "<" as the last byte has no second byte to choose by; the readers below rely on `start + 1`
  // being in range.
  if (start + 1 >= input_.size()) return fail(message("第 {} 字节处的标记没有结束", start));
  const char c = input_[start + 1];
  if (c == '/') return read_end_tag(start);
  if (c == '!') return read_bang(start);
  if (c == '?') return read_pi(start);
  return read_tag(start);
}

Result<XmlEvent> XmlReader::read_tag(std::size_t start) {
  if (!starts_name(input_[start + 1])) return fail(message("第 {} 字节处的标签名无效", start));
  XmlEvent ev;
  ev.offset = start;
  ev.name = take_name(input_, start + 1);
  // Find the closing ">" outside quoted attribute values.
  std::size_t i = start + 1 + ev.name.size();
  // Holds the quote that opened the current value, or 0 outside one. In `<a b="x>y">` the first
  // ">" is passed over because `quote` is set, and the other kind of quote inside a value is
  // ignored likewise.
  char quote = 0;
  for (; i < input_.size(); ++i) {
    const char ch = input_[i];
    if (quote) {
      if (ch == quote) quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch == '>') {
      break;
    }
  }
  if (i >= input_.size())
    return fail(message("第 {} 字节处的标签 <{}> 没有结束", start, snippet(ev.name)));
  const std::size_t attrs_start = start + 1 + ev.name.size();
  // For `<a/>` at 0, `attrs_start` is 2 and ">" is at 3, so the "/" at 2 makes the tag empty and
  // the body has no bytes. In `<a b="/">` the byte before ">" is the quote, so it stays a start
  // tag.
  const bool empty = input_[i - 1] == '/' && i - 1 >= attrs_start;
  ev.kind = empty ? XmlEventKind::kEmpty : XmlEventKind::kStart;
  ev.body = input_.substr(attrs_start, (empty ? i - 1 : i) - attrs_start);
  // Checked before `pos_` and `open_` change, so a refused tag leaves no trace in the reader's
  // position or depth. The reported offset counts from the start of the input, hence `attrs_start
  // + bad`.
  if (tags_ == XmlTags::kForRewrite) {
    if (const std::size_t bad = malformed_attribute_at(ev.body); bad != std::string_view::npos)
      return fail(
          message("第 {} 字节处的标签 <{}> 的属性无效", attrs_start + bad, snippet(ev.name)));
  }
  ev.raw = input_.substr(start, i + 1 - start);
  pos_ = i + 1;
  // Empty tags are not pushed, because no end tag will come to pop them.
  if (!empty) open_.push_back(ev.name);
  return ev;
}

Result<XmlEvent> XmlReader::read_end_tag(std::size_t start) {
  XmlEvent ev;
  ev.kind = XmlEventKind::kEnd;
  ev.offset = start;
  if (start + 2 >= input_.size() || !starts_name(input_[start + 2]))
    return fail(message("第 {} 字节处的结束标签名无效", start));
  ev.name = take_name(input_, start + 2);
  // White space may follow the name, as in `</a >`, but anything else before ">" is an error.
  std::size_t i = start + 2 + ev.name.size();
  while (i < input_.size() && is_space(input_[i])) ++i;
  if (i >= input_.size() || input_[i] != '>')
    return fail(message("第 {} 字节处的结束标签 </{}> 没有正确结束", start, snippet(ev.name)));
  if (open_.empty())
    return fail(
        message("第 {} 字节处的结束标签 </{}> 没有对应的开始标签", start, snippet(ev.name)));
  // Compares the names as written, prefix included: `</x:a>` does not close `<y:a>`, even if both
  // prefixes stand for the same namespace.
  if (open_.back() != ev.name)
    return fail(message("第 {} 字节处的结束标签 </{}> 与开始标签 <{}> 不匹配", start,
                        snippet(ev.name), snippet(open_.back())));
  open_.pop_back();
  ev.raw = input_.substr(start, i + 1 - start);
  pos_ = i + 1;
  return ev;
}

Result<XmlEvent> XmlReader::read_bang(std::size_t start) {
  const std::string_view rest = input_.substr(start);
  XmlEvent ev;
  ev.offset = start;
  std::size_t end;  // one past the last byte of the event
  if (rest.starts_with("<!--")) {
    // The search starts after the opening delimiter, so its own dashes cannot serve as the close:
    // `<!-->` is not a complete comment.
    const std::size_t close = input_.find("-->", start + 4);
    if (close == std::string_view::npos) return fail(message("第 {} 字节处的注释没有结束", start));
    ev.kind = XmlEventKind::kComment;
    ev.body = input_.substr(start + 4, close - start - 4);
    end = close + 3;
  } else if (rest.starts_with("<![CDATA[")) {
    const std::size_t close = input_.find("]]>", start + 9);
    if (close == std::string_view::npos)
      return fail(message("第 {} 字节处的 CDATA 段没有结束", start));
    ev.kind = XmlEventKind::kCData;
    ev.body = input_.substr(start + 9, close - start - 9);
    end = close + 3;
  } else if (rest.starts_with("<!DOCTYPE")) {
    // Skipped whole: an internal subset in brackets may hold ">" of its own declarations.
    std::size_t i = start + 9;
    // A ">" ends the declaration only outside quotes and with no bracket open. In `<!DOCTYPE a
    // [<!ENTITY b "]>">]>` the quoted "]>" is ignored, the next ">" falls inside the bracket, and
    // the last one ends the event.
    int brackets = 0;
    char quote = 0;
    for (; i < input_.size(); ++i) {
      const char ch = input_[i];
      if (quote) {
        if (ch == quote) quote = 0;
      } else if (ch == '"' || ch == '\'') {
        quote = ch;
      } else if (ch == '[') {
        ++brackets;
      } else if (ch == ']') {
        if (brackets > 0) --brackets;
      } else if (ch == '>' && brackets == 0) {
        break;
      }
    }
    if (i >= input_.size()) return fail(message("第 {} 字节处的文档类型声明没有结束", start));
    ev.kind = XmlEventKind::kDocType;
    ev.body = input_.substr(start + 9, i - start - 9);
    end = i + 1;
  } else {
    return fail(message("第 {} 字节处的 <! 标记无法识别", start));
  }
  ev.raw = input_.substr(start, end - start);
  pos_ = end;
  return ev;
}

Result<XmlEvent> XmlReader::read_pi(std::size_t start) {
  // Starting at `start + 2` keeps the "?" of "<?" from being taken for the closing one, as it
  // would be in `<?>`.
  const std::size_t close = input_.find("?>", start + 2);
  if (close == std::string_view::npos)
    return fail(message("第 {} 字节处的处理指令没有结束", start));
  XmlEvent ev;
  ev.offset = start;
  // The input is cut at its end only, so offsets into it stay the same while the name cannot run
  // past `close`.
  ev.name = take_name(input_.substr(0, close), start + 2);
  if (ev.name.empty()) return fail(message("第 {} 字节处的处理指令缺少目标名", start));
  ev.kind = ev.name == "xml" ? XmlEventKind::kDecl : XmlEventKind::kPi;
  const std::size_t body_start = start + 2 + ev.name.size();
  ev.body = input_.substr(body_start, close - body_start);
  ev.raw = input_.substr(start, close + 2 - start);
  pos_ = close + 2;
  return ev;
}

// Works in one pass and never looks again at what it has written, so `&amp;lt;` gives `&lt;` and
// not "<". The result is no longer than `raw`, because each reference takes more bytes than the
// character it stands for.
Result<std::string> xml_unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    const std::size_t semi = raw.find(';', amp + 1);
    if (semi == std::string_view::npos) {
      return Err(message("实体引用缺少结束符“;”: {}", snippet(raw.substr(amp))));
    }
    const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
    if (ref == "amp") {
      out += '&';
    } else if (ref == "lt") {
      out += '<';
    } else if (ref == "gt") {
      out += '>';
    } else if (ref == "quot") {
      out += '"';
    } else if (ref == "apos") {
      out += '\'';
    } else if (ref.size() >= 2 && ref[0] == '#') {
      // Only a lower-case "x" marks hexadecimal; with "X" the letter is read as a decimal digit
      // and refused. `&#x;` leaves no digits and fails through `ok`.
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      bool ok = !digits.empty();
      for (char d : digits) {
        int v;
        if (d >= '0' && d <= '9') {
          v = d - '0';
        } else if (hex && d >= 'a' && d <= 'f') {
          v = d - 'a' + 10;
        } else if (hex && d >= 'A' && d <= 'F') {
          v = d - 'A' + 10;
        } else {
          ok = false;
          break;
        }
        // For `&#x41;` this goes 0, 4, 4 * 16 + 1 = 65, which is "A". Testing the limit after
        // every digit keeps `cp` from wrapping around on a long run of digits, since a value of at
        // most 0x10FFFF times 16 still fits 32 bits.
        cp = cp * (hex ? 16 : 10) + v;
        if (cp > 0x10FFFF) {
          ok = false;
          break;
        }
      }
      if (!ok || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
        return Err(message("无效的字符引用: &{};", snippet(ref)));
      utf8_append(out, cp);
    } else {
      return Err(message("未定义的实体引用: &{};", snippet(ref)));
    }
    i = semi + 1;
  }
  return out;
}

}  // namespace qr
