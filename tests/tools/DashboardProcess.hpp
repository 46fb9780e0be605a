#pragma once

// Running the built qd-dashboard from a test, and the scratch files around it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qdtest {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The whole file at `path`; empty when it cannot be read.
std::string readFile(const std::string& path);

// A scratch directory for one test, removed with it.
class Scratch {
public:
    Scratch();
    ~Scratch();

    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Writes `text` to the file `name` in the directory; its path.
    std::string write(const std::string& name, const std::string& text) const;
    std::string file(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// A model of `artifacts` artifacts made by scripts/gen-model in `scratch`;
// its path.
std::string generatedModel(const Scratch& scratch, int artifacts);

// Waits, up to two minutes, until `condition` holds; whether it does.
bool waitUntil(const std::function<bool()>& condition);

// Waits, up to two minutes, until the file at `path` holds `bytes` bytes;
// whether it does.
bool waitForBytes(const std::string& path, long bytes);

// Runs `program` with `args` and `input` on its standard input, in the
// working directory `directory` (empty: this one), with `environment`
// ("NAME=value") replacing those variables of this process's environment,
// its output and errors caught in files. The status is the exit status, or
// 128 plus the signal that ended it.
Outcome runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
                   const std::string& directory = "", const std::vector<std::string>& environment = {});

// Runs the built qd-dashboard with its standard error on a terminal (a
// pseudo-terminal the test reads, whose text is `err`), and its standard
// output on the same terminal (`out` then empty) when `outputToTerminal`.
Outcome dashboardOnTerminal(const std::vector<std::string>& args, bool outputToTerminal);

// Runs the built qd-dashboard so.
Outcome dashboard(const std::vector<std::string>& args, const std::string& input = "");

// Where the program started by DashboardProcess writes and reads.
struct Launch {
    // Standard output: this path (`out` then stays empty), or a scratch file
    // read back into `out` when empty; closed when `closeOutput`.
    std::string outputPath;
    bool closeOutput = false;
    // Standard output, or standard error (`err` then stays empty), a pipe
    // whose reader is gone, so that a write there fails with EPIPE and
    // raises SIGPIPE.
    bool outputReaderGone = false;
    bool errorReaderGone = false;
    // Given on standard input through a pipe, which cannot be rewound;
    // standard input is /dev/null otherwise.
    std::optional<std::string> pipedInput;
    // The largest file the program may write (RLIMIT_FSIZE), in bytes.
    std::optional<unsigned long> fileSizeLimit;
};

// The built qd-dashboard started with `args` and `launch`, running until
// wait(); its errors are caught in a file.
class DashboardProcess {
public:
    DashboardProcess(const std::vector<std::string>& args, const Launch& launch);
    // A process not waited for is killed.
    ~DashboardProcess();

    DashboardProcess(const DashboardProcess&) = delete;
    DashboardProcess& operator=(const DashboardProcess&) = delete;

    void signal(int signal) const;
    // The status is the exit status, or 128 plus the signal that ended it.
    Outcome wait();

private:
    Scratch scratch_;
    bool readOutput_;
    int pid_ = -1;
};

} // namespace qdtest
