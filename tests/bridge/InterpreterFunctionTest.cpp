// callInterpreterFunction through the stand-in distributor: the answer, each way a call fails,
// and what reaches the interpreter function.
#include "bridge/InterpreterFunction.hpp"

#include "host/interpreter/cmddistributor/CmdDistributor.hpp"
#include "host/interpreter/cmddistributor/RuntimeException.hpp"
#include "host/interpreter/tvm/Factory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

using cmddistributor::CmdDistributor;
using cmddistributor::RuntimeException;

TEST(InterpreterFunction, ReturnsTheTextAnswer)
{
    auto distributor = boost::make_shared<CmdDistributor>(2);
    distributor->registerTextFunction("metric.internal.getPVScript",
                                      [](const std::u16string& argument) { return u"code of " + argument; });
    tvm::Factory::CurrentTVMScope current(std::make_shared<tvm::TVM>(distributor));
    EXPECT_EQ(metric::callInterpreterFunction("metric.internal.getPVScript", u"plant:3"), u"code of plant:3");
}

TEST(InterpreterFunction, VMWithoutDistributorFailsWithStatus2)
{
    tvm::Factory::CurrentTVMScope current(std::make_shared<tvm::TVM>(nullptr));
    try {
        metric::callInterpreterFunction("f", u"x");
        FAIL() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.getExecutionStatus(), 2);
        EXPECT_STREQ(error.what(), "No CmdDistributor available");
    }
}

} // namespace
