/*
 * Starts child processes with fork and exec and turns what they leave behind into an Outcome.
 * Argument and environment strings are built before the fork, the child redirects its descriptors
 * and execs, and the parent reaps it before it reads the captured files from a Scratch directory.
 * runProgram and dashboardOnTerminal do all of this in one call. DashboardProcess splits it, so
 * that a test can signal the program or watch its files between the constructor and wait().
 */
#include "tests/tools/DashboardProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qdtest {

namespace {

// The command line of `program` with `args`, as exec takes it. The strings
// live in `words`, which must outlive the result.
std::vector<char*> commandLine(const std::string& program, const std::vector<std::string>& args,
                               std::vector<std::string>& words)
{
    // All strings are in place before the first pointer is taken: a later insertion could move
    // them and leave `argv` pointing at freed memory.
    words.assign(1, program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    // exec finds the end of the list by this null pointer, so a program without arguments still
    // gets two entries.
    argv.push_back(nullptr);
    return argv;
}

// Makes `descriptor` the writing end of a pipe whose reader is gone.
void pipeWithoutReader(int descriptor)
{
    // If no pipe can be made, `descriptor` stays as it was.
    std::array<int, 2> ends {};
    if (::pipe(ends.data()) == 0) {
        ::close(ends[0]);
        ::dup2(ends[1], descriptor);
        ::close(ends[1]);
    }
}

} // namespace

// An empty or unopened file inserts no characters; that sets the fail bit of `text`, but str()
// still gives an empty string. The caller cannot tell the two cases apart.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Scratch::Scratch()
{
    // mkdtemp replaces the X's in place, so this must be a writable array, and the result points
    // into it until it is copied to dir_.
    char pattern[] = "/tmp/qd-dashboard-test-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (dir == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir_ = dir;
}

Scratch::~Scratch()
{
    // The overload with an error code reports a failed removal without throwing; an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string Scratch::write(const std::string& name, const std::string& text) const
{
    std::string path = file(name);
    // The temporary stream closes at the end of this statement, so the text is on file before a
    // caller passes the path to a program.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string generatedModel(const Scratch& scratch, int artifacts)
{
    std::string model = scratch.file("generated.json");
    // The redirection needs a shell, hence system() here and not runProgram.
    const std::string command
        = std::string(QD_SOURCE_DIR "/scripts/gen-model ") + std::to_string(artifacts) + " > " + model;
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("scripts/gen-model failed");
    }
    return model;
}

bool waitUntil(const std::function<bool()>& condition)
{
    // A steady clock, so that setting the system time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The condition is tested before the deadline, so one that already holds returns at once, and
    // there is a last test after the last sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool waitForBytes(const std::string& path, long bytes)
{
    // A file not created yet counts as too short, so the wait may begin before the program opens
    // it. The size may pass `bytes` between two looks, hence at least and not exactly.
    return waitUntil([&] {
        struct stat written { };
        return ::stat(path.c_str(), &written) == 0 && written.st_size >= bytes;
    });
}

Outcome runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                   const std::string& directory, const std::vector<std::string>& environment)
{
    const Scratch scratch;
    const std::string inPath = scratch.write("in", input);
    const std::string outPath = scratch.file("out");
    const std::string errPath = scratch.file("err");
    std::vector<std::string> words;
    const std::vector<char*> argv = commandLine(program, args, words);
    std::vector<std::string> variables = environment;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string variable = *v;
        // The name keeps its '=', so that an added "LANG=C" displaces "LANG=de" but leaves
        // "LANGUAGE=de" alone.
        const std::string name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& added) { return added.rfind(name, 0) == 0; })) {
            variables.push_back(variable);
        }
    }
    std::vector<char*> envp;
    for (std::string& v : variables) {
        envp.push_back(v.data());
    }
    // `envp` points into `variables`, which must not change from here to execve.
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Files take any amount of output without a reader, so the parent can simply wait; with
        // pipes a full one would block the child.
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Status 126 tells a directory that cannot be entered from 127, a program that cannot be
        // executed. _exit skips destructors, so the child does not remove the scratch directory
        // the parent still reads.
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome outcome;
    // A program killed by SIGKILL, signal 9, gives 137.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    return outcome;
}

Outcome dashboardOnTerminal(const std::vector<std::string>& args, bool outputToTerminal)
{
    const Scratch scratch;
    const std::string outPath = scratch.file("out");
    std::vector<std::string> words;
    const std::vector<char*> argv = commandLine(QD_DASHBOARD_PATH, args, words);
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's own controlling terminal. The
    // other end can be opened only after grantpt and unlockpt.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const std::string slavePath = ::ptsname(master);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int terminal = ::open(slavePath.c_str(), O_RDWR);
        const int in = ::open("/dev/null", O_RDONLY);
        // With the output on the terminal the file is never created, and reading it below gives
        // the empty `out`.
        const int out = outputToTerminal ? terminal : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(terminal, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Read until the last holder of the terminal's other end has gone.
    Outcome outcome;
    std::array<char, 4096> buffer {};
    for (;;) {
        // Reading comes before waitpid: a terminal buffers little, and a program with more to say
        // would block for ever. On Linux the read fails with EIO once the other end is closed,
        // which ends the loop; an interrupted read is repeated.
        const ssize_t n = ::read(master, buffer.data(), buffer.size());
        if (n > 0) {
            outcome.err.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = readFile(outPath);
    return outcome;
}

Outcome dashboard(const std::vector<std::string>& args, const std::string& input)
{
    return runProgram(QD_DASHBOARD_PATH, args, input);
}

// Returns with the program still running, but not before the piped input is written: input larger
// than the pipe's buffer holds the constructor until the program reads it.
DashboardProcess::DashboardProcess(const std::vector<std::string>& args, const Launch& launch)
    : readOutput_(launch.outputPath.empty() && !launch.closeOutput && !launch.outputReaderGone)
{
    // A program that ends before reading its input must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> words;
    const std::vector<char*> argv = commandLine(QD_DASHBOARD_PATH, args, words);
    const std::string outPath = launch.outputPath.empty() ? scratch_.file("out") : launch.outputPath;
    const std::string errPath = scratch_.file("err");
    std::array<int, 2> input {-1, -1};
    if (launch.pipedInput && ::pipe(input.data()) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // The program starts as from a shell, whatever this process ignores.
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            ::signal(s, SIG_DFL);
        }
        // A signal of a fault that a test sends leaves no core file.
        const rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // Both the soft and the hard limit are set, and before the redirections, so the limit
        // covers the captured error file as well.
        if (launch.fileSizeLimit) {
            const rlimit limit {*launch.fileSizeLimit, *launch.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The child must close its copy of the writing end, or it would never see the end of its
        // own input.
        if (launch.pipedInput) {
            ::dup2(input[0], 0);
            ::close(input[0]);
            ::close(input[1]);
        } else {
            ::dup2(::open("/dev/null", O_RDONLY), 0);
        }
        if (launch.errorReaderGone) {
            pipeWithoutReader(2);
        } else {
            ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        }
        // With descriptor 1 closed, a file the program opens later may be given that number.
        if (launch.closeOutput) {
            ::close(1);
        } else if (launch.outputReaderGone) {
            pipeWithoutReader(1);
        } else {
            ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Without this close a write would not fail after the program has ended, because the parent
    // itself would still count as a reader.
    if (launch.pipedInput) {
        ::close(input[0]);
        // One write may take only part of the text, so the loop goes on from `at`. Empty input
        // writes nothing, and the close below gives the program an immediate end of file.
        for (std::size_t at = 0; at < launch.pipedInput->size();) {
            const ssize_t n = ::write(input[1], launch.pipedInput->data() + at, launch.pipedInput->size() - at);
            if (n <= 0) {
                break;
            }
            at += static_cast<std::size_t>(n);
        }
        ::close(input[1]);
    }
}

DashboardProcess::~DashboardProcess()
{
    // After wait() pid_ is -1, and kill() with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// For use before wait(), which gives up the process number.
void DashboardProcess::signal(int signal) const
{
    ::kill(pid_, signal);
}

// To be called once: it reaps the process and clears pid_, which tells the destructor that nothing
// is left to kill.
Outcome DashboardProcess::wait()
{
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Output sent to a path of the test's own is left there for the test to read.
    if (readOutput_) {
        outcome.out = readFile(scratch_.file("out"));
    }
    outcome.err = readFile(scratch_.file("err"));
    return outcome;
}

} // namespace qdtest
