// The user documentation against the program: the examples of README.md,
// docs/model-format.md and docs/metrics.md run as written and print what they
// show, the format's documentation names every option, identifier and exit
// status, and the metrics' documentation has a section for each identifier.

#include "tests/tools/DashboardProcess.hpp"
#include "tests/tools/OutputText.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using qdtest::dashboard;
using qdtest::lines;
using qdtest::Outcome;
using qdtest::readFile;
using qdtest::runProgram;
using qdtest::Scratch;

namespace {

const std::string sourceDir = QD_SOURCE_DIR;

struct Example {
    std::string command;
    std::string output;
};

// The lines "$ COMMAND" inside the code blocks of `text`, each with the lines
// after it up to the next command or the end of the block.
std::vector<Example> examplesOf(const std::string& text)
{
    std::vector<Example> examples;
    bool inBlock = false;
    bool inOutput = false;
    for (const std::string& line : lines(text)) {
        if (line.rfind("```", 0) == 0) {
            inBlock = !inBlock;
            inOutput = false;
        } else if (inBlock && line.rfind("$ ", 0) == 0) {
            examples.push_back({line.substr(2), ""});
            inOutput = true;
        } else if (inOutput) {
            examples.back().output += line + "\n";
        }
    }
    return examples;
}

// The options ("--name") that `text` names.
std::set<std::string> optionsIn(const std::string& text)
{
    std::set<std::string> options;
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) {
            ++end;
        }
        if (end > at + 2 && (at == 0 || text[at - 1] == ' ' || text[at - 1] == ',')) {
            options.insert(text.substr(at, end - at));
        }
    }
    return options;
}

struct SavedFile {
    std::string name;
    std::string text;
};

// The blocks of JSON in `text` that the line before them, "Saved as
// `NAME`:", names.
std::vector<SavedFile> savedFilesOf(const std::string& text)
{
    const std::string opening = "Saved as `";
    std::vector<SavedFile> files;
    std::string name;
    std::optional<SavedFile> file;
    for (const std::string& line : lines(text)) {
        if (file) {
            if (line.rfind("```", 0) == 0) {
                files.push_back(*file);
                file.reset();
            } else {
                file->text += line + "\n";
            }
        } else if (line == "```json" && !name.empty()) {
            file = SavedFile {name, ""};
        } else if (line.rfind(opening, 0) == 0 && line.size() > opening.size() + 2
                   && line.compare(line.size() - 2, 2, "`:") == 0) {
            name = line.substr(opening.size(), line.size() - opening.size() - 2);
        } else if (!line.empty()) {
            name.clear();
        }
    }
    return files;
}

TEST(Documentation, ExamplesRunAsWritten)
{
    for (const char* document : {"README.md", "docs/model-format.md", "docs/metrics.md"}) {
        const std::string text = readFile(sourceDir + "/" + document);
        ASSERT_FALSE(text.empty()) << document;
        // Examples run in a directory of their own, holding the models the
        // document saves.
        const Scratch scratch;
        for (const SavedFile& file : savedFilesOf(text)) {
            scratch.write(file.name, file.text);
        }
        const std::vector<Example> examples = examplesOf(text);
        EXPECT_FALSE(examples.empty()) << document;
        for (const Example& e : examples) {
            std::istringstream words(e.command);
            std::string program;
            words >> program;
            ASSERT_TRUE(program == "build/bin/qd-dashboard" || program == "qd-dashboard") << e.command;
            std::vector<std::string> args;
            for (std::string w; words >> w;) {
                args.push_back(w);
            }
            const Outcome o = runProgram(QD_DASHBOARD_PATH, args, "", scratch.file(""));
            // An example whose status is not 0 ends with the line "(exit status N)".
            std::string output = e.output;
            int status = 0;
            const std::string mark = "(exit status ";
            const std::size_t at = output.rfind(mark);
            if (at != std::string::npos && (at == 0 || output[at - 1] == '\n') && output.back() == '\n'
                && output.compare(output.size() - 2, 2, ")\n") == 0) {
                status = std::stoi(output.substr(at + mark.size()));
                output.erase(at);
            }
            EXPECT_EQ(o.status, status) << document << ": " << e.command << "\n" << o.err;
            EXPECT_EQ(o.out, output) << document << ": " << e.command;
        }
    }
}

TEST(Documentation, FormatNamesEveryOptionIdentifierAndExitStatus)
{
    const std::string doc = readFile(sourceDir + "/docs/model-format.md");
    ASSERT_FALSE(doc.empty());
    std::set<std::string> options;
    std::string footer;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {{"--help"},
                                                                                       {"list", "--help"},
                                                                                       {"run", "--help"},
                                                                                       {"report", "--help"},
                                                                                       {"history", "--help"},
                                                                                       {"diff", "--help"},
                                                                                       {"prune", "--help"}}) {
        const Outcome help = dashboard(args);
        ASSERT_EQ(help.status, 0);
        const std::set<std::string> named = optionsIn(help.out);
        options.insert(named.begin(), named.end());
        if (args.size() == 1) {
            footer = help.out.substr(help.out.find("Exit status:"));
        }
    }
    EXPECT_GE(options.size(), 7U);
    for (const std::string& o : options) {
        EXPECT_NE(doc.find("`" + o), std::string::npos) << o << " is not documented";
    }
    for (const std::string& id : lines(dashboard({"list"}).out)) {
        EXPECT_NE(doc.find("`" + id + "`"), std::string::npos) << id << " is not documented";
    }
    // The statuses the program's help names are those of the table.
    for (const std::string status : {"0", "1", "2", "3", "4"}) {
        EXPECT_NE(footer.find(" " + status + " "), std::string::npos) << status << "\n" << footer;
        EXPECT_NE(doc.find("| " + status + " |"), std::string::npos) << status;
    }
    EXPECT_NE(footer.find("128+N"), std::string::npos) << footer;
    EXPECT_NE(doc.find("| 128 + N |"), std::string::npos);
}

TEST(Documentation, MetricsHaveASectionEach)
{
    const std::string doc = readFile(sourceDir + "/docs/metrics.md");
    ASSERT_FALSE(doc.empty());
    const std::vector<std::string> ids = lines(dashboard({"list"}).out);
    ASSERT_EQ(ids.size(), 15U);
    const std::string wrappers = doc.substr(doc.find("\n## The wrappers\n"));
    for (const std::string& id : ids) {
        // A native metric has a heading of its own, a wrapper its row in the
        // wrappers' table.
        const bool own = doc.find("\n## " + id + "\n") != std::string::npos;
        const bool row = wrappers.find("\n| `" + id + "` | `") != std::string::npos;
        EXPECT_TRUE(own || row) << id << " has no section in docs/metrics.md";
    }
}

} // namespace
