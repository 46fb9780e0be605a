// qd-dashboard's outputs and failures: every failure ends with its documented
// status and one line that names what failed, a write that fails is never
// taken for success, and a file it replaces (--dot, --html) keeps its old
// bytes unless the run completes; no output may name an input's file or
// another output's.

#include "tests/tools/DashboardProcess.hpp"
#include "tests/tools/OldFiles.hpp"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

using qdtest::DashboardProcess;
using qdtest::Launch;
using qdtest::OldFiles;
using qdtest::Outcome;
using qdtest::readFile;
using qdtest::Scratch;

namespace {

// The built bundle with its manifest replaced by `manifest`, at `path`.
void bundleWithManifest(const std::string& path, const std::string& manifest, const Scratch& scratch)
{
    // Works on a copy at `path`, because the embedding tool changes the library it is given and
    // the built bundle is read again by bundleClaimingMoreThanItHolds.
    std::filesystem::copy_file(QD_BUNDLE_PATH, path);
    const std::string manifestPath = scratch.write("manifest.json", manifest);
    const Outcome embedded
        = qdtest::runProgram(QD_EMBED_RESOURCES_PATH,
                             {"--library", path, "--bundle-name", "com_corvanta_dashboard_qd_algorithm_factory",
                              "--manifest", manifestPath});
    // Throws because an ASSERT in a helper would return from the helper alone and let the test go
    // on with a bundle whose manifest was not replaced.
    if (embedded.status != 0) {
        throw std::runtime_error("qd-embed-resources: " + embedded.err);
    }
}

// The built bundle whose manifest entry claims 3,000,000 bytes, more than its
// data holds.
std::string bundleClaimingMoreThanItHolds(const Scratch& scratch)
{
    // The bundle carries its resources as a ZIP archive, which records an entry's name and
    // uncompressed size twice: in the local header before the data and in the central directory.
    // Both are overwritten in place, so the two records agree and, as the length stays the same,
    // no offset in the archive moves.
    std::string file = readFile(QD_BUNDLE_PATH);
    const std::string name = "com_corvanta_dashboard_qd_algorithm_factory/manifest.json";
    // Writes 3,000,000 (0x2DC6C0) as four bytes with the lowest first, the order ZIP uses: C0 C6
    // 2D 00.
    const auto claim = [&file](std::size_t at) {
        for (std::size_t i = 0; i < 4; ++i) {
            file[at + i] = static_cast<char>((3000000U >> (8U * i)) & 0xFFU);
        }
    };
    // The name could also occur where no header precedes it, so each hit is checked for a
    // signature; hits without one are left alone.
    for (std::size_t at = file.find(name); at != std::string::npos; at = file.find(name, at + 1)) {
        // The name follows the fixed part of its header: 30 bytes in a local header, with the
        // uncompressed size at offset 22, and 46 bytes in a central one, with the size at offset
        // 24. Testing `at` first keeps the unsigned subtraction from wrapping round.
        if (at >= 30 && file.compare(at - 30, 4, "PK\x03\x04") == 0) {
            claim(at - 30 + 22);
        } else if (at >= 46 && file.compare(at - 46, 4, "PK\x01\x02") == 0) {
            claim(at - 46 + 24);
        }
    }
    return scratch.write("libclaims.so", file);
}

// One way for the program to fail and what must come of it. In the table status 4 goes with an
// output that cannot be written, status 2 with an argument or input that is refused.
struct Failure {
    const char* why;
    std::vector<std::string> args;
    Launch launch;
    int status;
    // The one line on standard error.
    std::string message;
};

std::ostream& operator<<(std::ostream& out, const Failure& f)
{
    return out << f.why;
}

TEST(DashboardOutput, EveryFailureEndsWithItsStatusAndOneLine)
{
    const Scratch scratch;
    const std::string picture = scratch.file("plant.dot");
    const std::string withNul = scratch.write("nul.json", std::string("{\"artifacts\": []}\n\0garbage", 26));
    const std::string claims = bundleClaimingMoreThanItHolds(scratch);
    Launch full;
    full.outputPath = "/dev/full";
    Launch closed;
    closed.closeOutput = true;
    Launch limited;
    limited.fileSizeLimit = 1024;
    // The report goes to a device here, to which the file size limit does not apply, so it is the
    // picture that runs into the limit.
    Launch limitedFile = limited;
    limitedFile.outputPath = "/dev/null";
    Launch piped;
    piped.pipedInput = "{\n  \"artifacts\": [,]\n}";
    const std::string noSpace = "qd-dashboard: standard output: cannot be written (No space left on device)";
    const std::string badDescriptor = "qd-dashboard: standard output: cannot be written (Bad file descriptor)";

    const Failure failures[] = {
        {"table to a full device", {"run"}, full, 4, noSpace},
        {"JSON to a full device", {"run", "--format", "json"}, full, 4, noSpace},
        {"CSV to a full device", {"run", "--format", "csv"}, full, 4, noSpace},
        {"list to a full device", {"list"}, full, 4, noSpace},
        {"help to a full device", {"--help"}, full, 4, noSpace},
        {"run with standard output closed", {"run"}, closed, 4, badDescriptor},
        {"list with standard output closed", {"list"}, closed, 4, badDescriptor},
        // The table (about 2.4 KB) goes beyond the limit after its first KiB.
        {"standard output beyond the file size limit",
         {"run"},
         limited,
         4,
         "qd-dashboard: standard output: cannot be written (File too large)"},
        {"picture beyond the file size limit",
         {"run", "--dot", picture},
         limitedFile,
         4,
         "qd-dashboard: " + picture + ": cannot be written (File too large)"},
        {"picture on a full device",
         {"run", "--dot", "/dev/full"},
         {},
         4,
         "qd-dashboard: /dev/full: cannot be written (No space left on device)"},
        {"picture in a missing directory",
         {"run", "--dot", "/nonexistent/dir/plant.dot"},
         {},
         4,
         "qd-dashboard: /nonexistent/dir/plant.dot: cannot be written (No such file or directory)"},
        {"picture that is a directory",
         {"run", "--dot", scratch.file("")},
         {},
         4,
         "qd-dashboard: " + scratch.file("") + ": cannot be written (Is a directory)"},
        {"page in a missing directory",
         {"run", "--html", "/nonexistent/dir/run.html"},
         {},
         4,
         "qd-dashboard: /nonexistent/dir/run.html: cannot be written (No such file or directory)"},
        // An empty value is a script's unset variable, not the default.
        {"empty model",
         {"run", ""},
         {},
         2,
         "qd-dashboard: an empty argument; run expects a model file, or - for standard input"},
        {"empty picture",
         {"run", "--dot", ""},
         {},
         2,
         "qd-dashboard: --dot is given an empty value; expected FILE, the picture's file"},
        {"empty page",
         {"run", "--html", ""},
         {},
         2,
         "qd-dashboard: --html is given an empty value; expected FILE, the page's file"},
        {"empty bundle to run",
         {"run", "--bundle", ""},
         {},
         2,
         "qd-dashboard: --bundle is given an empty value; expected PATH, the algorithm bundle's file"},
        {"empty bundle to list",
         {"list", "--bundle", ""},
         {},
         2,
         "qd-dashboard: --bundle is given an empty value; expected PATH, the algorithm bundle's file"},
        {"syntax error read from a pipe",
         {"run", "-"},
         piped,
         2,
         "<stdin>:2:17: syntax error while parsing value - unexpected ','; expected '[', '{', or a literal"},
        {"NUL byte and garbage after the model",
         {"run", withNul},
         {},
         2,
         withNul + ":2:1: syntax error - a NUL byte outside a string"},
        // The rest of the line is the service runtime's.
        {"manifest entry claiming more than it holds",
         {"list", "--bundle", claims},
         {},
         2,
         "qd-dashboard: the algorithm bundle at " + claims + " could not be loaded: "},
    };
    for (const Failure& f : failures) {
        const Outcome o = DashboardProcess(f.args, f.launch).wait();
        EXPECT_EQ(o.status, f.status) << f << ": " << o.err;
        // Searching backwards from position 0 tests for a prefix, so a message may leave out the
        // end of its line, as the one for the manifest's claim does.
        EXPECT_EQ(o.err.rfind(f.message, 0), 0U) << f << ": " << o.err;
        // The first line feed must also be the last byte: with the prefix above, that makes
        // standard error exactly one line.
        const std::size_t lineEnd = o.err.find('\n');
        ASSERT_NE(lineEnd, std::string::npos) << f;
        EXPECT_EQ(o.err.substr(lineEnd + 1), "") << f << ": " << o.err;
        // A refused argument or input must be found before any report is printed. With status 4
        // part of the report may be out already, so nothing is asked of it.
        if (f.status == 2) {
            EXPECT_EQ(o.out, "") << f;
        }
    }
    // The own runtime's reader names the entry and its sizes; CppMicroServices
    // words the refusal its own way.
    if (!QD_REAL_FRAMEWORK) {
        const Outcome claimed = qdtest::dashboard({"list", "--bundle", claims});
        EXPECT_NE(
            claimed.err.find(
                "com_corvanta_dashboard_qd_algorithm_factory/manifest.json: cannot be inflated: its data ends after "),
            std::string::npos)
            << claimed.err;
    }
    // Nothing is left beside a picture that was not written.
    std::vector<std::string> names;
    // The two files the test wrote itself may be there, but neither plant.dot nor a temporary. The
    // names are sorted because a directory is listed in no fixed order.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.file(""))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"libclaims.so", "nul.json"}));
}

TEST(DashboardOutput, WarnsOfAMetricTheBundleListsTwiceAndRunsItOnce)
{
    const Scratch scratch;
    nlohmann::json manifest = nlohmann::json::parse(readFile(QD_MANIFEST_PATH));
    // A reference into `manifest`, so the id added below is part of what manifest.dump() gives.
    nlohmann::json& ids = manifest["scr"]["components"][0]["properties"]["MetricAlgorithmFactoryService.AlgorithmID"];
    ids.push_back("qdcomp.LayerBreadth");
    const std::string bundle = scratch.file("libtwice.so");
    bundleWithManifest(bundle, manifest.dump(), scratch);

    const Outcome once = qdtest::dashboard({"run", "--format", "json", "--bundle", bundle});
    EXPECT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(once.err,
              "qd-dashboard: warning: the bundle at " + bundle
                  + " publishes \"qdcomp.LayerBreadth\" more than once; its metric runs once\n");
    const nlohmann::json results = nlohmann::json::parse(once.out).at("results");
    // 12 results belong to the metric when it runs once; a second run for the repeated id would
    // add to them.
    EXPECT_EQ(std::count_if(results.begin(), results.end(),
                            [](const nlohmann::json& r) { return r.at("metric") == "qdcomp.LayerBreadth"; }),
              12);
    const Outcome listed = qdtest::dashboard({"list", "--bundle", bundle});
    EXPECT_EQ(listed.status, 0);
    // Counts lines by their line feeds: one more for the repeated id would make 16.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 15);
}

TEST(DashboardOutput, FilesKeepTheirOldBytesWhenARunFails)
{
    const Scratch scratch;
    const OldFiles old(scratch, {"model.fifo"});
    const std::string fifo = scratch.file("model.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Launch full;
    full.outputPath = "/dev/full";
    Launch limited;
    // With the report sent to a device, the limit is left for the files to meet; a lost report is
    // the first case's matter.
    limited.outputPath = "/dev/null";
    limited.fileSizeLimit = 1024;
    const std::string invalid = R"({"artifacts": [{"id": "a"}]})";
    struct Case {
        const char* why;
        std::vector<std::string> args;
        Launch launch;
        std::string input;
        int status;
    } cases[] = {
        {"report lost on a full device", {"run", "--dot", old.picture(), "--html", old.page()}, full, "", 4},
        {"picture beyond the file size limit", {"run", "--dot", old.picture(), "--html", old.page()}, limited, "", 4},
        {"invalid model", {"run", "-", "--dot", old.picture(), "--html", old.page()}, {}, invalid, 2},
    };
    // By reference and not const, because the loop fills in the launch's piped input. An empty
    // `input` means that the case needs none: those runs are not given "-" as their model.
    for (Case& c : cases) {
        if (!c.input.empty()) {
            c.launch.pipedInput = c.input;
        }
        const Outcome o = DashboardProcess(c.args, c.launch).wait();
        EXPECT_EQ(o.status, c.status) << c.why << ": " << o.err;
        old.expectUnchanged(c.why);
    }

    // Ended by a signal while it reads its model from a FIFO: the program
    // has opened the FIFO once the test's open for writing returns, and its
    // temporaries are made before that. SIGSEGV and SIGABRT stand for the
    // program's own faults (a stack that overflowed, std::terminate).
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGABRT}) {
        DashboardProcess running({"run", fifo, "--dot", old.picture(), "--html", old.page()}, Launch {});
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        // These 15 bytes begin a model without ending it, and the writer stays open until the
        // process has been waited for. The program therefore sees neither a whole model nor an end
        // of file, and cannot complete before the signal comes.
        ASSERT_EQ(::write(writer, "{\"artifacts\": [", 15), 15);
        running.signal(signal);
        const Outcome o = running.wait();
        ::close(writer);
        // The status a shell would give for a process ended by a signal: 143 for SIGTERM, which is
        // 15.
        EXPECT_EQ(o.status, 128 + signal) << strsignal(signal) << ": " << o.err;
        old.expectUnchanged(strsignal(signal));
    }

    // A run that completes replaces both, and the picture keeps its mode.
    const Outcome done = qdtest::dashboard({"run", "--dot", old.picture(), "--html", old.page()});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(readFile(old.picture()).rfind("digraph hierarchy {\n", 0), 0U);
    EXPECT_NE(readFile(old.page()).find("<html"), std::string::npos);
    struct stat info { };
    ASSERT_EQ(::stat(old.picture().c_str(), &info), 0);
    // st_mode also holds the file's type, so it is masked down to the permission bits.
    EXPECT_EQ(info.st_mode & 0777U, 0640U);
    old.expectNothingBeside("completed run");
}

TEST(DashboardOutput, NoOutputReplacesAnInputOrAnotherOutput)
{
    const Scratch scratch;
    const std::string model = scratch.write("model.json", readFile(QD_EXAMPLE_MODEL));
    const std::string limits = scratch.write("limits.json", R"({"qdcomp.LayerDepth": {"max": 9}})");
    const std::string store = scratch.file("runs.db");
    // A completed run comes first, so that the store has contents to lose; its bytes are the
    // reference for the checks below.
    ASSERT_EQ(qdtest::dashboard({"run", model, "--store", store}).status, 0);
    const std::string modelLink = scratch.file("model-link.json");
    const std::string storeLink = scratch.file("runs-hard.db");
    // Each link gives its file a second path, so the cases that use them are refused only if files
    // are compared and not the spelling of paths. With the hard link, resolving the path does not
    // lead back to the first name either.
    std::filesystem::create_symlink(model, modelLink);
    std::filesystem::create_hard_link(store, storeLink);
    const std::string page = scratch.file("run.html");
    Launch toPage;
    toPage.outputPath = page;
    // The shell empties a file that standard output is sent to: a store of
    // its own, which the run must not take for an empty store.
    const std::string emptied = scratch.file("emptied.db");
    Launch toStore;
    toStore.outputPath = emptied;
    const struct {
        const char* why;
        std::vector<std::string> args;
        Launch launch;
        std::string message;
    } cases[] = {
        {"the model", {"run", model, "--html", model}, {}, "--html \"" + model + "\" names the same file as the model"},
        {"the model by a link", {"run", modelLink, "--sarif", model}, {}, "names the same file as the model"},
        {"the model by another spelling",
         {"run", model, "--dot", scratch.file("./model.json")},
         {},
         "names the same file as the model"},
        {"the store", {"run", model, "--store", store, "--sarif", store}, {}, "names the same file as --store"},
        {"the store by a hard link",
         {"run", model, "--store", store, "--html", storeLink},
         {},
         "names the same file as --store"},
        {"the store as standard output", {"run", model, "--store", emptied}, toStore, "standard output names the same"},
        {"the limits file", {"run", model, "--limits", limits, "--dot", limits}, {}, "as --limits"},
        {"two outputs",
         {"run", model, "--dot", page, "--html", page},
         {},
         "--html \"" + page + "\" names the same file as --dot"},
        {"an output as standard output",
         {"run", model, "--html", page},
         toPage,
         "names the same file as standard output"},
        {"the page of the store", {"report", "--store", store, "--html", store}, {}, "names the same file as --store"},
    };
    const std::string modelBytes = readFile(model);
    const std::string storeBytes = readFile(store);
    const std::string limitsBytes = readFile(limits);
    for (const auto& c : cases) {
        const Outcome o = DashboardProcess(c.args, c.launch).wait();
        EXPECT_EQ(o.status, 2) << c.why << ": " << o.err;
        EXPECT_THAT(o.err, testing::HasSubstr(c.message)) << c.why;
        EXPECT_THAT(o.err, testing::EndsWith(": an output may not replace an input or another output\n")) << c.why;
        // EXPECT_TRUE on a comparison, where EXPECT_EQ would print both files' contents on a
        // failure, the store's binary data among them.
        EXPECT_TRUE(readFile(model) == modelBytes) << c.why << ": the model changed";
        EXPECT_TRUE(readFile(store) == storeBytes) << c.why << ": the store changed";
        EXPECT_TRUE(readFile(limits) == limitsBytes) << c.why << ": the limits changed";
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.file(""))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // emptied.db and run.html are there because standard output was sent to them, not because a
    // run wrote a store or a page. Any further name would be a file that a refused run left
    // behind.
    EXPECT_EQ(names,
              (std::vector<std::string> {"emptied.db", "limits.json", "model-link.json", "model.json", "run.html",
                                         "runs-hard.db", "runs.db"}));
}

TEST(DashboardOutput, WritesDevicesInPlace)
{
    // A device is no file to replace: it is written as it is, and stays one.
    const Outcome o = qdtest::dashboard({"run", "--dot", "/dev/null", "--html", "/dev/null"});
    EXPECT_EQ(o.status, 0) << o.err;
    struct stat info { };
    // Looked at after the run: had a new file been moved to this path, it would be a regular one
    // and S_ISCHR would be false.
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

} // namespace
