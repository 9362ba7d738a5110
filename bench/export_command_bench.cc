// The redacted export as the page runs it, timed whole: the request read from its JSON text, the
// mapping table's automaton and the last check built, the document rewritten, checked and written,
// as one command call. Three documents, each with and without the last check:
//   contracts: a 500-page contract DOCX, its table made by the redaction itself (about 10k
//   entries); ledger:    a workbook of one million cells (250k rows of a name, a phone typed as a
//   number, an
//              amount and a company) with its table of about 202k entries;
//   page:      a one-page contract DOCX exported with the ledger's session table.
// Each export runs in a child process of its own, so its peak resident memory (VmHWM, reported as
// `peak_MB`, with `base_MB` the child's size before the request is read) is the export's alone and
// the runs do not warm each other's heap. The fixtures are written once per machine into the
// temporary folder (`qr_export_command_bench_v4`) by a child too, and reused.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "../tests/support/sample_text.h"
#include "base/allocator.h"
#include "commands/batch_commands.h"
#include "commands/document_export.h"
#include "domain/json_reader.h"
#include "domain/json_writer.h"
#include "domain/records_json.h"
#include "formats/docx_text.h"
#include "office_packages.h"
#include "redactor/engine/mapping_table.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using bench::word_package;
using bench::workbook_package;
using bench::write_archive;

enum class ExportCase : std::uint8_t { kContracts, kLedger, kPage };

fs::path fixture_dir() {
  return fs::temp_directory_path() /
         ("qr_export_command_bench_v4_" + std::to_string(static_cast<unsigned>(::getuid())));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string xml_escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else {
      out += c;
    }
  }
  return out;
}

// Word paragraphs of the text's lines, each line cut into two runs at a character boundary.
std::string word_document(const std::string& text) {
  std::string body;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    std::size_t cut = line.size() / 2;
    while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
    body += "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:spacing w:after=\"120\"/></w:pPr><w:r><w:t>" +
            xml_escaped(line.substr(0, cut)) +
            "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">" +
            xml_escaped(line.substr(cut)) + "</w:t></w:r></w:p>";
    at = end + 1;
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
         body + "</w:body></w:document>";
}

// About `bytes` of contract text in lines of one paragraph each.
std::string contract_text(testing::SampleText& gen, std::size_t bytes,
                          const std::vector<std::string>& orgs) {
  std::string text;
  while (text.size() < bytes) text += gen.document(200, orgs) + "\n";
  return text;
}

RuleConfig all_rules() { return RuleConfig{}; }

std::string rules_json() {
  return "{\"orgPerson\":true,\"contact\":true,\"amount\":true,\"tech\":true,"
         "\"sharedMapping\":true,\"placeholderStyle\":\"hex\",\"keepAmountUnit\":true}";
}

// The request text the page sends for one item.
std::string export_request(const fs::path& source, const std::string& ext,
                           const std::string& redacted_text,
                           const std::vector<MappingEntry>& mappings) {
  return "{\"items\":[{\"name\":" + json::to_text(source.filename().string()) +
         ",\"ext\":" + json::to_text(ext) + ",\"sourcePath\":" + json::to_text(source.string()) +
         ",\"redactedText\":" + json::to_text(redacted_text) +
         "}],\"mappings\":" + json::to_text(mappings) + ",\"rules\":" + rules_json() +
         ",\"scrubOfficeMetadata\":true,\"autoOpenFolder\":false}";
}

// The contracts: the text redacted as the page redacts it, with a dictionary of 300 companies and
// the people named.
void write_contracts(const fs::path& dir) {
  testing::SampleText gen(2024);
  std::string dict;
  std::vector<std::string> orgs;
  for (const DictGroup& g : gen.dictionary(300)) {
    dict += g.primary + " => 企\n";
    orgs.push_back(g.primary);
  }
  // The people the contracts name, as a user's dictionary lists them.
  testing::SampleText people(1);
  std::unordered_set<std::string> names;
  for (int i = 0; i < 20000; ++i) names.insert(people.name());
  for (const std::string& name : names) dict += name + " => 人\n";
  const std::string text = contract_text(gen, 1400u << 10, orgs);
  const fs::path docx = dir / "合同汇编.docx";
  write_archive(docx, word_package(word_document(text)));
  RedactBatchRequest req;
  req.docs.push_back({"d0", docx.filename().string(), *read_docx_text(docx.string())});
  req.dictRaw = dict;
  req.rules = all_rules();
  const BatchRedactionOutput out = cmd_redact_batch(std::move(req));
  write_file(dir / "contracts.json",
             export_request(docx, "docx", out.results[0].redactedText, out.globalMappings));
}

std::string cjk_name(std::mt19937& rng) {
  static const char* kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴",
                                    "徐", "孙", "胡", "朱", "高", "林", "何", "郭", "马", "罗"};
  std::uniform_int_distribution<int> given(0x4E00 + 300, 0x4E00 + 2800);
  std::string name = kSurnames[rng() % std::size(kSurnames)];
  utf8_append(name, static_cast<char32_t>(given(rng)));
  utf8_append(name, static_cast<char32_t>(given(rng)));
  return name;
}

struct Ledger {
  std::vector<std::string> names, phones, amounts, orgs;
  std::vector<MappingEntry> mappings;
};

// The ledger's values, each once in its table.
Ledger ledger_values() {
  Ledger l;
  std::mt19937 rng(17);
  testing::SampleText gen(99);
  std::unordered_set<std::string> seen;
  const auto add = [&](std::vector<std::string>& into, std::string value, EntityCategory category,
                       std::uint64_t& counter) {
    if (!seen.insert(value).second) return false;
    l.mappings.push_back({format_token(PlaceholderStyle::hex, category, ++counter), value, category,
                          MatchSource::dict, std::nullopt});
    into.push_back(std::move(value));
    return true;
  };
  std::uint64_t people = 0, phones = 0, amounts = 0, orgs = 0;
  while (people < 50000) add(l.names, cjk_name(rng), EntityCategory::person, people);
  while (phones < 100000) add(l.phones, gen.phone(), EntityCategory::phone, phones);
  while (amounts < 12000) {
    // The number alone, as the rules keep the currency and unit beside the token.
    add(l.amounts,
        std::to_string(1 + rng() % 999) + "," + std::to_string(100 + rng() % 900) + ".00",
        EntityCategory::amount, amounts);
  }
  for (std::size_t i = 0; orgs < 40000; ++i) add(l.orgs, gen.org(i), EntityCategory::org, orgs);
  return l;
}

// 250k rows: a name (shared string), a phone typed as a number, an amount (inline string) and a
// company (shared string).
void write_ledger(const fs::path& dir, const Ledger& l) {
  std::mt19937 rng(5);
  std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst>";
  for (const auto& n : l.names) sst += "<si><t>" + n + "</t></si>";
  for (const auto& o : l.orgs) sst += "<si><t>" + o + "</t></si>";
  sst += "</sst>";
  std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet><sheetData>";
  std::string redacted;
  for (int r = 1; r <= 250000; ++r) {
    const std::string n = std::to_string(r);
    const std::size_t name = rng() % l.names.size(), phone = rng() % l.phones.size(),
                      amount = rng() % l.amounts.size(), org = rng() % l.orgs.size();
    sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(name) +
             "</v></c><c r=\"B" + n + "\"><v>" + l.phones[phone] + "</v></c><c r=\"C" + n +
             "\" t=\"inlineStr\"><is><t>¥" + l.amounts[amount] + "元</t></is></c><c r=\"D" + n +
             "\" t=\"s\"><v>" + std::to_string(l.names.size() + org) + "</v></c></row>";
    redacted += l.mappings[name].token + "\t" + l.mappings[50000 + phone].token + "\t¥" +
                l.mappings[150000 + amount].token + "元" + "\t" + l.mappings[162000 + org].token +
                "\n";
  }
  sheet += "</sheetData></worksheet>";
  const fs::path xlsx = dir / "台账.xlsx";
  write_archive(xlsx, workbook_package(sst, sheet));
  write_file(dir / "ledger.json", export_request(xlsx, "xlsx", redacted, l.mappings));
}

// One page of a contract naming a few of the ledger's people and companies.
void write_page(const fs::path& dir, const Ledger& l) {
  testing::SampleText gen(7);
  const std::vector<std::string> orgs(l.orgs.begin(), l.orgs.begin() + 20);
  std::string text = contract_text(gen, 2500, orgs);
  for (int i = 0; i < 10; ++i) text += "经办人：" + l.names[i * 97] + "，电话" + l.phones[i] + "\n";
  const fs::path docx = dir / "合同.docx";
  write_archive(docx, word_package(word_document(text)));
  write_file(dir / "page.json", export_request(docx, "docx", text, l.mappings));
}

void write_fixtures(const fs::path& dir) {
  fs::create_directories(dir);
  write_contracts(dir);
  const Ledger l = ledger_values();
  write_ledger(dir, l);
  write_page(dir, l);
  write_file(dir / "ready", "");
}

// Written by a child, so the process that forks the measured exports stays small.
bool ensure_fixtures() {
  const fs::path dir = fixture_dir();
  if (fs::exists(dir / "ready")) return true;
  const pid_t pid = ::fork();
  if (pid == 0) {
    write_fixtures(dir);
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return fs::exists(dir / "ready");
}

const char* request_file(ExportCase c) {
  switch (c) {
    case ExportCase::kContracts:
      return "contracts.json";
    case ExportCase::kLedger:
      return "ledger.json";
    case ExportCase::kPage:
      return "page.json";
  }
  return "";
}

std::size_t status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::stoul(line.substr(std::string_view(field).size()));
  }
  return 0;
}

struct RunResult {
  double seconds = 0;
  double peak_mb = 0;
  double base_mb = 0;
  bool ok = false;
};

// In the child: the request text as the bridge holds it, then the command, timed.
RunResult export_once(const fs::path& request, LastCheck check) {
  keep_freed_memory();  // as the application does
  RunResult r;
  r.base_mb = static_cast<double>(status_kb("VmRSS:")) / 1024;
  const std::string text = read_file(request);
  const auto start = std::chrono::steady_clock::now();
  auto req = json::from_request_text<ExportRedactedRequest>(text);
  if (req) r.ok = static_cast<bool>(export_redacted(std::move(*req), check));
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_mb = static_cast<double>(status_kb("VmHWM:")) / 1024;
  return r;
}

RunResult export_in_child(const fs::path& request, LastCheck check) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const RunResult r = export_once(request, check);
    (void)!::write(fds[1], &r, sizeof r);
    std::_Exit(0);
  }
  ::close(fds[1]);
  RunResult r;
  if (::read(fds[0], &r, sizeof r) != sizeof r) r = {};
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return r;
}

// Args: the case, and whether the last check runs.
void BM_ExportCommand(benchmark::State& state) {
  const fs::path home = fixture_dir() / "home";
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  if (!ensure_fixtures()) {
    state.SkipWithError("fixtures not written");
    return;
  }
  const fs::path request = fixture_dir() / request_file(static_cast<ExportCase>(state.range(0)));
  const LastCheck check = state.range(1) != 0 ? LastCheck::kOn : LastCheck::kOffToMeasure;
  double peak = 0, base = 0;
  for (auto _ : state) {
    const RunResult r = export_in_child(request, check);
    if (!r.ok) {
      state.SkipWithError("export failed");
      break;
    }
    state.SetIterationTime(r.seconds);
    peak = std::max(peak, r.peak_mb);
    base = std::max(base, r.base_mb);
    std::error_code ec;
    fs::remove_all(home / "栖砚文档脱敏专家", ec);
  }
  state.counters["peak_MB"] = peak;
  state.counters["base_MB"] = base;
}
BENCHMARK(BM_ExportCommand)
    ->ArgsProduct({{static_cast<int>(ExportCase::kContracts), static_cast<int>(ExportCase::kLedger),
                    static_cast<int>(ExportCase::kPage)},
                   {0, 1}})
    ->ArgNames({"case", "checked"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qr
