/*
 * Writes a run's outputs in three passes over the same list: sort and prepare, write the streams,
 * commit the replacements. The kind found for each output in the first pass steers the later two,
 * so a name is not judged again once writing has begun. The first failure ends the run of passes
 * and comes back as a message, together with whether standard output had been chosen by then.
 */
#include "cli/RunOutputs.h"

#include "imaging/core/bitmap/SafeFileWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace qel::cli {

namespace {

// The pointer may lead into `output`, so it is good only while `output` lives and is unchanged.
const char* nameOf(const RunOutput& output, OutputKind kind)
{
    return kind == OutputKind::StandardOutput ? "standard output" : output.name.c_str();
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Writes the whole content into an existing stream, opened without creating or truncating
// anything (after what a redirected file already holds); false with errno set, and `step`
// naming the call that failed.
bool writeStream(const RunOutput& output, const char*& step)
{
    step = "open";
    // O_NOCTTY keeps a terminal named as an output from becoming the controlling terminal of the
    // process.
    const int fd = ::open(output.name.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::span<const std::uint8_t> rest = bytesOf(output.bytes);
    step = "write";
    while (!rest.empty()) {
        // A pipe or device may take only part of the data: of 10 bytes with 4 taken, the next turn
        // offers the remaining 6.
        const ssize_t done = ::write(fd, rest.data(), rest.size());
        // A signal arrived before a byte was written, so the same bytes are offered again.
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // The error is kept across close, which may set errno itself. A write that returns 0
            // sets no errno, so EIO stands for it.
            const int error = done < 0 ? errno : EIO;
            ::close(fd);
            errno = error;
            return false;
        }
        rest = rest.subspan(std::size_t(done));
    }
    step = "close";
    // Some file systems report a failed write only at close, so its result decides too.
    return ::close(fd) == 0;
}

// A name for a descriptor the process already has: the file behind it belongs to whoever
// opened the descriptor (a redirection), so it is written to, never replaced.
bool isDescriptorAlias(const std::string& name)
{
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (name.rfind(prefix, 0) == 0)
            return true;
    }
    return name == "/dev/stdout" || name == "/dev/stderr";
}

} // namespace

OutputKind outputKindOf(const std::string& name, int standardOutput)
{
    if (name == "-")
        return OutputKind::StandardOutput;
    struct stat target { };
    if (::stat(name.c_str(), &target) != 0)
        return OutputKind::Replaced; // a new file, or a failure the save reports
    struct stat out { };
    // Device and inode tell whether two names mean one file. With "--json r.txt > r.txt" the
    // output goes through the open stream; replacing the file would part it from the redirected
    // report.
    if (::fstat(standardOutput, &out) == 0 && out.st_dev == target.st_dev
        && out.st_ino == target.st_ino)
        return OutputKind::StandardOutput;
    // An alias such as /dev/stderr may lead to a regular file, since stat follows links; it then
    // falls through to Stream.
    if (S_ISREG(target.st_mode) && !isDescriptorAlias(name))
        return OutputKind::Replaced;
    return S_ISDIR(target.st_mode) ? OutputKind::Replaced : OutputKind::Stream;
}

std::string outputFailure(const std::string& name, int code, const std::string& detail)
{
    std::string text = "qelmeasure: " + name
        + ": Preservation went wrong.(ErrCode=" + std::to_string(code) + ")";
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

OutputsWritten writeOutputs(const std::vector<RunOutput>& outputs, std::ostream& out)
{
    OutputsWritten result;
    auto fail = [&result](const std::string& name, int code, const std::string& detail) {
        result.failure = outputFailure(name, code, detail);
        return result;
    };
    std::vector<OutputKind> kinds;
    std::vector<std::unique_ptr<SafeFileReplacement>> replacements;
    // Every replacement is prepared before a stream is written, because bytes sent to a pipe
    // cannot be taken back.
    for (const RunOutput& output : outputs) {
        const OutputKind kind = outputKindOf(output.name, STDOUT_FILENO);
        kinds.push_back(kind);
        result.standardOutputUsed |= kind == OutputKind::StandardOutput;
        if (kind == OutputKind::Stream) {
            struct stat target { };
            // A disk written from the start would lose its file system.
            if (::stat(output.name.c_str(), &target) == 0 && S_ISBLK(target.st_mode))
                return fail(output.name, std::int32_t(BmpError::NotRegularFile),
                    "the target is a block device");
        }
        if (kind != OutputKind::Replaced)
            continue;
        auto replacement = std::make_unique<SafeFileReplacement>();
        std::string detail;
        const BmpError prepared = replacement->prepare(output.name, bytesOf(output.bytes), detail);
        if (prepared != BmpError::Success)
            return fail(output.name, std::int32_t(prepared), detail);
        replacements.push_back(std::move(replacement));
    }

    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (kinds[i] == OutputKind::StandardOutput) {
            out.write(outputs[i].bytes.data(), std::streamsize(outputs[i].bytes.size()));
            // Flushed before the check, so that an error held back by buffering shows here and the
            // later commits are not reached.
            out.flush();
            if (!out)
                return fail(nameOf(outputs[i], kinds[i]), std::int32_t(BmpError::WriteFailed),
                    "write: the stream refused the data");
        } else if (kinds[i] == OutputKind::Stream) {
            const char* step = "";
            if (!writeStream(outputs[i], step)) {
                // Copied at once, since building the message may change errno.
                const int error = errno;
                return fail(outputs[i].name, std::int32_t(saveErrorOf(error)),
                    std::string(step) + ": " + std::strerror(error));
            }
        }
    }

    // `replacements` has entries for Replaced outputs only, so it needs its own index: for Stream,
    // Replaced, Replaced, outputs 1 and 2 take replacements 0 and 1.
    std::size_t next = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (kinds[i] != OutputKind::Replaced)
            continue;
        std::string detail;
        // Commits are made one by one; when the second fails, the first file has already been
        // replaced.
        const BmpError committed = replacements[next++]->commit(detail);
        if (committed != BmpError::Success)
            return fail(outputs[i].name, std::int32_t(committed), detail);
    }
    return result;
}

} // namespace qel::cli
