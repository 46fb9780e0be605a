// The program on texts from outside that hold terminal commands (ESC, OSC,
// BEL, C1) in a model's ids and addresses, a store's labels, a limits
// file's ids and the command line: every message on standard error carries
// them escaped as the tables escape them ("%1B"), whichever message it is.

#include "tests/tools/DashboardProcess.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qdtest::dashboard;
using qdtest::Outcome;
using qdtest::Scratch;
using testing::HasSubstr;

// A file and a function whose ids and addresses hold commands: a title
// (OSC ... BEL), colours (CSI, also as the one-byte C1 CSI) and a bell.
const char* const hostileModel = R"({"artifacts": [
  {"id": "file", "type": "qd_file", "address": "models/p\u001b[2J.qdm"},
  {"id": "plant\u001b]0;owned\u0007", "type": "qd_model", "address": "P\u009b31m", "parent": "file"},
  {"id": "check\u0007", "type": "m_func", "address": "lib/\u001b[31mcheck.tv",
   "code": "function ok = check(p)\n  if p > 9\n    ok = 0\n  end\nend"}
],
"relationships": [{"source": "plant\u001b]0;owned\u0007", "destination": "check\u0007", "kind": 2}]})";

struct Hostile {
    const char* why;
    // "MODEL", "STORE" and "LIMITS" stand for the scratch files' paths.
    std::vector<std::string> args;
    std::string shown;
};

std::ostream& operator<<(std::ostream& out, const Hostile& c)
{
    return out << c.why;
}

class DashboardHostileText : public testing::TestWithParam<Hostile> {
protected:
    DashboardHostileText()
    {
        model_ = scratch_.write("hostile.json", hostileModel);
        limits_ = scratch_.write("limits.json", R"({"qdcomp.LayerDepth\u001b[2J\u009b": {"max": 1}})");
        store_ = scratch_.file("runs.db");
        const Outcome stored = dashboard(
            {"run", model_, "--metric", "qdcomp.LayerDepth", "--store", store_, "--label", "mon\x1b]0;x\x07"});
        EXPECT_EQ(stored.status, 0) << stored.err;
    }

    std::vector<std::string> args() const
    {
        std::vector<std::string> args = GetParam().args;
        for (std::string& arg : args) {
            arg = arg == "MODEL" ? model_ : arg == "STORE" ? store_ : arg == "LIMITS" ? limits_ : arg;
        }
        return args;
    }

    Scratch scratch_;
    std::string model_;
    std::string limits_;
    std::string store_;
};

TEST_P(DashboardHostileText, ReachesStandardErrorEscaped)
{
    const Outcome o = dashboard(args());
    EXPECT_THAT(o.err, HasSubstr(GetParam().shown));
    for (const char* command : {"\x1b", "\x07", "\xc2\x9b"}) {
        EXPECT_EQ(o.err.find(command), std::string::npos) << o.err;
    }
}

const Hostile hostileTexts[] = {
    {"a violation line's address and id",
     {"run", "MODEL", "--metric", "qdcomp.TELVARDecisions", "--max", "qdcomp.TELVARDecisions=0"},
     ": error: qdcomp.TELVARDecisions 1 above 0: lib/%1B[31mcheck.tv (check%07)\n"},
    {"a run error's ids and message",
     {"run", "MODEL", "--metric", "qdcomp.QuadrelGotos"},
     "qdcomp.QuadrelGotos [check%07]: No recorded answer of 'metric.internal.algorithms.GotoCount' for "
     "\"check%07\".\n"},
    {"a run name from the command line and the store's labels",
     {"diff", "--store", "STORE", "last", "tue\x1b]0;x\x07"},
     "no run \"tue%1B]0;x%07\" (no run has that label); name a run by its number (1 to 1), last, last~N or a "
     "label (mon%1B]0;x%07)"},
    {"a limits file's metric id",
     {"run", "MODEL", "--limits", "LIMITS"},
     "a limit is given for \"qdcomp.LayerDepth%1B[2J%C2%9B\", which is not a metric of the bundle"},
    {"a limit option's metric id",
     {"run", "MODEL", "--max", "qdcomp.LayerDepth\x1b[2J=1"},
     "a limit is given for \"qdcomp.LayerDepth%1B[2J\""},
    {"a metric's id", {"run", "MODEL", "--metric", "qdcomp.Nope\x07"}, "qdcomp.Nope%07"},
    {"a command", {"ru\x1b[2Jn"}, "unknown command \"ru%1B[2Jn\""},
};

INSTANTIATE_TEST_SUITE_P(Table, DashboardHostileText, testing::ValuesIn(hostileTexts));

} // namespace
