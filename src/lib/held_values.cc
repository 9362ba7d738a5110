#include "lib/held_values.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <vector>

#include "domain/json_text_reader.h"

namespace qr {
namespace {

constexpr std::string_view kMalformed = "invalid bridge message: malformed held value";

struct HeldEntry {
  std::string_view path;  // the JSON array text, also the slot's key
  std::uint64_t id = 0;
  std::optional<std::string_view> value;  // its exact text
  std::size_t place = 0;                  // where its `null` starts in "args"
};

struct Envelope {
  std::string_view cmd;
  std::string_view args;
  bool has_held = false;
  std::vector<HeldEntry> held;
};

Result<HeldEntry> read_entry(json::TextReader& r) {
  QR_ASSIGN_OR_RETURN(const json::Token t, r.next());
  if (t.type != json::Type::object) return Err(std::string(kMalformed));
  HeldEntry e;
  bool has_path = false;
  std::string_view key;
  for (;;) {
    QR_ASSIGN_OR_RETURN(const bool more, r.next_key(&key));
    if (!more) break;
    if (key == "path" && !has_path) {
      has_path = true;
      QR_ASSIGN_OR_RETURN(e.path, r.next_raw());
    } else if (key == "id" && e.id == 0) {
      QR_ASSIGN_OR_RETURN(const json::Token id, r.next());
      if (id.type != json::Type::uint || id.uint == 0) return Err(std::string(kMalformed));
      e.id = id.uint;
    } else if (key == "value" && !e.value) {
      QR_ASSIGN_OR_RETURN(e.value, r.next_raw());
    } else {
      return Err(std::string(kMalformed));
    }
  }
  if (!has_path || e.id == 0) return Err(std::string(kMalformed));
  return e;
}

// The top level: "cmd" and "args" as their texts, the "held" entries read. Repeated keys are
// refused here, since the message is written anew without them.
Result<Envelope> read_envelope(std::string_view message) {
  json::TextReader r(message, /*positions=*/false);
  QR_ASSIGN_OR_RETURN(const json::Token t, r.next());
  if (t.type != json::Type::object) return Err(std::string(kMalformed));
  Envelope env;
  std::string_view key;
  for (;;) {
    QR_ASSIGN_OR_RETURN(const bool more, r.next_key(&key));
    if (!more) break;
    const bool repeated = (key == "cmd" && !env.cmd.empty()) ||
                          (key == "args" && !env.args.empty()) || (key == "held" && env.has_held);
    if (repeated) return Err(std::string(kMalformed));
    if (key == "cmd") {
      QR_ASSIGN_OR_RETURN(env.cmd, r.next_raw());
    } else if (key == "args") {
      QR_ASSIGN_OR_RETURN(env.args, r.next_raw());
    } else if (key == "held") {
      env.has_held = true;
      QR_ASSIGN_OR_RETURN(const json::Token list, r.next());
      if (list.type != json::Type::array) return Err(std::string(kMalformed));
      for (;;) {
        QR_ASSIGN_OR_RETURN(const bool next, r.next_element());
        if (!next) break;
        QR_ASSIGN_OR_RETURN(HeldEntry e, read_entry(r));
        env.held.push_back(e);
      }
    } else {
      QR_TRY(r.skip());
    }
  }
  QR_TRY(r.finish());
  return env;
}

// Steps into the member `key` of the object that starts next; false when it has none.
Result<bool> enter_member(json::TextReader& a, std::string_view key) {
  QR_ASSIGN_OR_RETURN(const json::Token t, a.next());
  if (t.type != json::Type::object) return false;
  std::string_view k;
  for (;;) {
    QR_ASSIGN_OR_RETURN(const bool more, a.next_key(&k));
    if (!more) return false;
    if (k == key) return true;
    QR_TRY(a.skip());
  }
}

// Steps into the element `index` of the array that starts next; false when it has none.
Result<bool> enter_element(json::TextReader& a, std::uint64_t index) {
  QR_ASSIGN_OR_RETURN(const json::Token t, a.next());
  if (t.type != json::Type::array) return false;
  for (std::uint64_t i = 0;; ++i) {
    QR_ASSIGN_OR_RETURN(const bool more, a.next_element());
    if (!more) return false;
    if (i == index) return true;
    QR_TRY(a.skip());
  }
}

// Where the `null` the path names starts in `args`; only the members up to the place are walked.
Result<std::size_t> find_place(std::string_view args, std::string_view path) {
  json::TextReader p(path, /*positions=*/false);
  json::TextReader a(args, /*positions=*/false);
  QR_ASSIGN_OR_RETURN(const json::Token list, p.next());
  if (list.type != json::Type::array) return Err(std::string(kMalformed));
  bool empty = true;
  for (;;) {
    QR_ASSIGN_OR_RETURN(const bool more, p.next_element());
    if (!more) break;
    empty = false;
    QR_ASSIGN_OR_RETURN(const json::Token step, p.next());
    bool found = false;
    if (step.type == json::Type::string) {
      const std::string key(step.text);
      QR_ASSIGN_OR_RETURN(found, enter_member(a, key));
    } else if (step.type == json::Type::uint) {
      QR_ASSIGN_OR_RETURN(found, enter_element(a, step.uint));
    }
    if (!found) return Err(std::string(kMalformed));
  }
  if (empty) return Err(std::string(kMalformed));
  const std::size_t place = a.next_value_offset();
  QR_ASSIGN_OR_RETURN(const bool is_null, a.next_is_null());
  if (!is_null) return Err(std::string(kMalformed));
  return place;
}

// A kept value's text and the place of the `null` it stands in for.
struct Piece {
  std::size_t place;
  std::string_view text;
};

// The message as the commands read it: "cmd", then "args" with each piece in its place (in order
// of place).
std::string splice(std::string_view cmd, std::string_view args, const std::vector<Piece>& pieces) {
  std::size_t size = cmd.size() + args.size() + 32;
  for (const Piece& p : pieces) size += p.text.size();
  std::string out;
  out.reserve(size);
  out.append("{\"cmd\":").append(cmd).append(",\"args\":");
  std::size_t done = 0;
  for (const Piece& p : pieces) {
    assert(p.place >= done && args.substr(p.place, 4) == "null");
    out.append(args.substr(done, p.place - done)).append(p.text);
    done = p.place + 4;
  }
  out.append(args.substr(done)).push_back('}');
  return out;
}

}  // namespace

Result<std::string> HeldValues::expand(std::string message) {
  // The page writes the key as it stands; without it there is nothing to walk.
  if (message.find("\"held\"") == std::string::npos) return message;
  // The reader's own complaint would name a place in a text the page built; one refusal says
  // all there is to say about it.
  Result<Envelope> read = read_envelope(message);
  if (!read) return Err(std::string(kMalformed));
  Envelope& env = *read;
  if (!env.has_held) return message;
  if (env.cmd.empty() || env.args.empty()) return Err(std::string(kMalformed));
  for (HeldEntry& e : env.held) {
    Result<std::size_t> place = find_place(env.args, e.path);
    if (!place) return Err(std::string(kMalformed));
    e.place = *place;
  }
  std::sort(env.held.begin(), env.held.end(),
            [](const HeldEntry& x, const HeldEntry& y) { return x.place < y.place; });
  for (std::size_t i = 1; i < env.held.size(); ++i) {
    if (env.held[i].place == env.held[i - 1].place) return Err(std::string(kMalformed));
  }
  for (const HeldEntry& e : env.held) {
    if (e.value) continue;
    auto slot = slots_.find(e.path);
    if (slot == slots_.end() || slot->second.id != e.id) return Err(std::string(kHeldValueMissing));
  }
  // Everything is checked: only now is anything kept.
  for (const HeldEntry& e : env.held) {
    if (e.value) slots_.insert_or_assign(std::string(e.path), Slot{e.id, std::string(*e.value)});
  }

  std::vector<Piece> pieces;
  pieces.reserve(env.held.size());
  for (const HeldEntry& e : env.held) pieces.push_back({e.place, slots_.find(e.path)->second.text});
  return splice(env.cmd, env.args, pieces);
}

}  // namespace qr
