// The request the bridge builds and the reading of a result record in each of its forms.
#include "bridge/FEvalCmdRequest.hpp"
#include "bridge/FEvalOpaqueData.hpp"
#include "bridge/ResultExtraction.hpp"

#include "host/interpreter/cmddistributor/FEvalResult.hpp"
#include "host/interpreter/cmddistributor/detail/Serializer.hpp"
#include "host/interpreter/matrix/txArray.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using cmddistributor::FEvalIIP;
using cmddistributor::FEvalResult;
using testing::HasSubstr;
namespace detail = cmddistributor::detail;

TEST(ResultConversion, RequestCarriesOneTextInputAndAsksForOneOutput)
{
    cmddistributor::RunOptions options;
    cmddistributor::FEvalCmdRequest request("metric.internal.getPVScript", u"plant:7", options);
    EXPECT_EQ(static_cast<int>(request.getStreamID()), -2);
    EXPECT_EQ(request.getOutputSink(), options.getOutSink());
    EXPECT_EQ(request.getErrorSink(), options.getErrSink());

    auto iip = boost::dynamic_pointer_cast<FEvalIIP>(request.getIIP());
    ASSERT_TRUE(iip);
    EXPECT_EQ(boost::get<std::string>(iip->getFunction()), "metric.internal.getPVScript");
    EXPECT_EQ(iip->getOutputCount(), 1u);
    EXPECT_EQ(iip->getStreamID(), request.getStreamID());
    EXPECT_EQ(iip->getErrorSink(), options.getErrSink());
    EXPECT_EQ(iip->getCallerTvm(), tlutil::contextmgr::UndefinedTvmID);
    EXPECT_EQ(iip->getTargetTvm(), tlutil::contextmgr::UndefinedTvmID);
    EXPECT_FALSE(iip->getFlag());
    EXPECT_EQ(iip->getOrigin(), "metric/TelvarDecisionCount");

    FEvalIIP::Data& data = *iip->getData();
    EXPECT_FALSE(data.isInterruptible());
    std::vector<txArray*> inputs = data.inputs();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(matrix::get_ustring(inputs[0]), u"plant:7");
    detail::nullSafeTxVecDestroy(inputs);

    std::vector<txArray*> fromBytes = detail::deserializeTxArrays(data.serializedInputs());
    ASSERT_EQ(fromBytes.size(), 1u);
    EXPECT_EQ(matrix::get_ustring(fromBytes[0]), u"plant:7");
    detail::nullSafeTxVecDestroy(fromBytes);

    try {
        data.createResult(std::vector<foundation::telvardata::Array> {});
        FAIL() << "data arrays accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), testing::StartsWith("Cannot create completed event from :"));
        EXPECT_GT(std::string(error.what()).size(), std::string("Cannot create completed event from :").size());
    }
}

TEST(ResultConversion, TypedValueIsReadOnce)
{
    auto record = FEvalResult::withTypedValue({}, boost::none, boost::any(std::u16string(u"once")));
    EXPECT_EQ(cmddistributor::extractTextResult(*record), u"once");
    EXPECT_EQ(record->getForm(), FEvalResult::Form::MovedOut);
    try {
        cmddistributor::extractTextResult(*record);
        FAIL() << "read twice";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Cannot use FEvalResult results after move.");
    }
}

TEST(ResultConversion, SerializedArraysAreConvertedAndAFailedReadKeepsTheRecord)
{
    txArray* answer = matrix::create(u"from bytes", 10);
    txArray* number = matrix::createDouble(4);
    auto record = FEvalResult::withSerializedArrays({}, boost::none,
                                                    detail::serializeTxArrays(std::vector<txArray*> {answer, number}));
    EXPECT_EQ(cmddistributor::extractTextResult(*record), u"from bytes");

    auto refused
        = FEvalResult::withSerializedArrays({}, boost::none, detail::serializeTxArrays(std::vector<txArray*> {number}));
    EXPECT_THROW(cmddistributor::extractTextResult(*refused), std::runtime_error);
    EXPECT_EQ(refused->getForm(), FEvalResult::Form::SerializedArrays);
    matrix::destroy(answer);
    matrix::destroy(number);
}

TEST(ResultConversion, UnreadableRecordsAreRefused)
{
    auto dataArrays = FEvalResult::withDataArrays({}, boost::none, {{"ans", {1.0}}});
    try {
        cmddistributor::extractTextResult(*dataArrays);
        ADD_FAILURE() << "data arrays read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Not implemented");
    }

    auto wrongType = FEvalResult::withTypedValue({}, boost::none, boost::any(42));
    EXPECT_THROW(cmddistributor::extractTextResult(*wrongType), boost::bad_any_cast);

    cmddistributor::IIPResult otherClass({}, boost::none);
    EXPECT_THROW(cmddistributor::extractTextResult(otherClass), std::bad_cast);
}

} // namespace
