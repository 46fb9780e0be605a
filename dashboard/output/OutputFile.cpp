/*
 * Writes an output either straight to a descriptor or, for a regular or new file, to a temporary
 * beside the target that a rename puts in its place. Text goes through the stream into the
 * descriptor buffer; finish() flushes, syncs and closes, and place() renames. discard(), which the
 * destructor also runs, undoes whatever is still pending. The temporary's name, the cleanup slot
 * and the ownership flag together tell which of these steps are still due.
 */
#include "dashboard/output/OutputFile.hpp"

#include "dashboard/output/SignalCleanup.hpp"
#include "dashboard/status/DashboardError.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qddash {
namespace {

std::string reason(int error)
{
    return std::strerror(error);
}

[[noreturn]] void cannotWrite(const std::string& name, int error)
{
    throw DashboardError(ErrorCategory::Output, name + ": cannot be written (" + reason(error) + ")");
}

// Opens /dev/null on `descriptor` when it is closed; whether it was.
bool reserveIfClosed(int descriptor)
{
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
        return false;
    }
    // open() takes the lowest free number, so `null` is usually `descriptor` itself; the copy
    // below is needed only when a lower one was free too.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != descriptor) {
        ::dup2(null, descriptor);
        ::close(null);
    }
    return true;
}

// A name for a temporary beside `target` that no file has yet: the target's
// own name, hidden, with a distinct tail.
int createTemporary(const std::string& target, mode_t mode, std::string& path)
{
    // The temporary shares the target's directory because a rename cannot cross file systems. For
    // "out/a.html" it is "out/.a.html.N.tmp"; a bare name leaves `dir` empty, which is the current
    // directory.
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    static unsigned counter = 0;
    const auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The counter changes the tail on each attempt, and the process id sets apart programs
        // that started at the same clock reading.
        const unsigned long long tail = (seed + ++counter * 0x9E3779B97F4A7C15ULL) ^ static_cast<unsigned>(::getpid());
        path = dir;
        path += ".";
        path += base;
        path += "." + std::to_string(tail % 1000000000ULL) + ".tmp";
        // O_EXCL refuses a name that exists, even as a link, so another file is never opened here.
        // Only that refusal is worth a new name; other errors go back to the caller in errno.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

} // namespace

OutputFile::OutputFile(std::string name, int descriptor, bool owned)
    : name_(std::move(name)), descriptor_(descriptor), owned_(owned), buffer_(descriptor), stream_(&buffer_)
{
}

std::unique_ptr<OutputFile> OutputFile::openStandardOutput()
{
    // In ascending order, so that each open finds the lower numbers already taken.
    reserveIfClosed(STDIN_FILENO);
    const bool closed = reserveIfClosed(STDOUT_FILENO);
    reserveIfClosed(STDERR_FILENO);
    std::unique_ptr<OutputFile> out(new OutputFile("standard output", STDOUT_FILENO, false));
    if (closed) {
        // Writes to the /dev/null standing in would succeed, so the failure is recorded by hand.
        out->buffer_.setError(EBADF);
        out->stream_.setstate(std::ios::badbit);
    }
    return out;
}

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path)
{
    std::string target = path;
    struct stat info { };
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // The file the link points to is replaced, not the link.
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        cannotWrite(path, EISDIR);
    }
    // Only a directory can be named with a final slash; a name without a last part would also
    // leave the temporary no base name.
    if (!path.empty() && path.back() == '/') {
        cannotWrite(path, exists ? ENOTDIR : EISDIR);
    }
    if (exists && !S_ISREG(info.st_mode)) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) {
            cannotWrite(path, errno);
        }
        // With `temporary_` left empty, finish() skips the sync and place() has nothing to rename.
        return std::unique_ptr<OutputFile>(new OutputFile(path, fd, true));
    }
    // A file that is replaced keeps its permissions; a new one gets those of
    // any new file (0666 less the umask).
    const mode_t mode = exists ? (info.st_mode & 07777) : 0666;
    std::string temporary;
    const int fd = createTemporary(target, mode, temporary);
    if (fd < 0) {
        cannotWrite(path, errno);
    }
    // The umask cut the mode given to open(): 0664 under umask 022 was created as 0644, and this
    // restores 0664.
    if (exists) {
        ::fchmod(fd, mode);
    }
    std::unique_ptr<OutputFile> out(new OutputFile(path, fd, true));
    out->temporary_ = std::move(temporary);
    out->target_ = std::move(target);
    try {
        // The slot holds a pointer to the string's characters, so `temporary_` must not be
        // reassigned while it is registered.
        out->cleanupSlot_ = SignalCleanup::add(out->temporary_.c_str());
    } catch (...) {
        out->discard();
        throw;
    }
    return out;
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::check() const
{
    if (hasFailed()) {
        fail(buffer_.getError());
    }
}

void OutputFile::commit()
{
    finish();
    place();
}

void OutputFile::finish()
{
    if (!buffer_.flush()) {
        fail(buffer_.getError());
    }
    if (!owned_) {
        return;
    }
    // Errors of delayed writes (a full disk, a quota) come at fsync or close.
    if (!temporary_.empty() && ::fsync(descriptor_) != 0 && errno != EINVAL) {
        fail(errno);
    }
    // Ownership ends before close(), so that a failing close is not repeated by discard() on a
    // number that may by then belong to another file.
    const int fd = descriptor_;
    owned_ = false;
    descriptor_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        fail(errno);
    }
}

void OutputFile::place(RenameStep rename)
{
    if (owned_) {
        finish();
    }
    if (temporary_.empty()) {
        return;
    }
    // After a failed rename the temporary and its slot remain, and discard() still removes them.
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail(errno);
    }
    // The slot is freed before the string it points to is cleared.
    SignalCleanup::remove(*cleanupSlot_);
    cleanupSlot_.reset();
    temporary_.clear();
}

void OutputFile::fail(int error) const
{
    cannotWrite(name_, error);
}

void OutputFile::discard()
{
    // Nothing more reaches the descriptor, which another file may take.
    buffer_.setError(EBADF);
    if (owned_) {
        ::close(descriptor_);
        owned_ = false;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    if (cleanupSlot_) {
        SignalCleanup::remove(*cleanupSlot_);
        cleanupSlot_.reset();
    }
}

} // namespace qddash
