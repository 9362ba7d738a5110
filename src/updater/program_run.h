// Running a helper program of the system (the package tools, the authorisation agent) without a
// shell: an argument list, the caller's environment, waited for to the end.
#ifndef QR_UPDATER_PROGRAM_RUN_H_
#define QR_UPDATER_PROGRAM_RUN_H_

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace qr {

struct ProgramRun {
  int exit_code = -1;  // -1: ended by a signal
  std::string output;  // its standard output (the first MiB) when captured
};

// Where the program's standard output goes; its standard error is always the caller's.
enum class ProgramOutput : std::uint8_t { captured, to_stderr };

// Fails with "{program}: {system error}" when the program cannot be started.
Result<ProgramRun> run_program(const std::vector<std::string>& argv,
                               ProgramOutput output = ProgramOutput::captured);

// The Package and Version fields of a Debian package file, read with `dpkg_deb --show`.
struct DebFields {
  std::string name;
  std::string version;
};
Result<DebFields> read_deb_fields(const std::string& dpkg_deb, const std::filesystem::path& file);

}  // namespace qr

#endif  // QR_UPDATER_PROGRAM_RUN_H_
