#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace qel::cli {

// One file a run writes besides its report: the name exactly as given on the command line
// (bytes, whatever their encoding; "-" is standard output) and the whole content.
struct RunOutput {
    std::string name;
    std::string bytes;
};

// Where an output goes, by what its name is now.
enum class OutputKind {
    StandardOutput, // "-", or the very file standard output already is
    Stream, // an existing FIFO, device or socket, or a name for a descriptor ("/dev/stdout",
            // "/dev/stderr", "/dev/fd/N", "/proc/self/fd/N"): written in place, appended to,
            // never replaced (so /dev/null stays a device, >(gzip > p.gz) a pipe)
    Replaced, // a regular file, a folder or a new name: replaced atomically by the safe save,
              // which refuses a folder
};

// `name`'s kind; `standardOutput` is the descriptor standard output is on.
OutputKind outputKindOf(const std::string& name, int standardOutput);

// The message of a failed output, with the program and the file named as coreutils does:
// "qelmeasure: NAME: Preservation went wrong.(ErrCode=CODE)", then ": DETAIL" when there is one.
// Standard output is named "standard output".
std::string outputFailure(const std::string& name, int code, const std::string& detail);

// Writes every output, so that a failure changes as little as it can: the regular files are
// first all prepared (written and synced beside their targets), then the streams written, and
// only then the regular files renamed into place; a failure before the renames leaves every
// regular file byte-identical. A folder, or a block device, is refused. Outputs for standard
// output go to `out`.
struct OutputsWritten {
    std::optional<std::string> failure; // the message of the first failure
    bool standardOutputUsed = false; // an output went to standard output
};
OutputsWritten writeOutputs(const std::vector<RunOutput>& outputs, std::ostream& out);

} // namespace qel::cli
