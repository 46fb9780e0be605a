// The request the bridge builds and the reading of a result record in each of its forms.
#include "bridge/FEvalCmdRequest.hpp"
#include "bridge/FEvalOpaqueData.hpp"
#include "bridge/ResultExtraction.hpp"

#include "host/interpreter/cmddistributor/FEvalResult.hpp"
#include "host/interpreter/cmddistributor/detail/Serializer.hpp"
#include "host/interpreter/matrix/txArray.hpp"
#include "host/interpreter/tlutil/cmddistributor/LockBFLHelper.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using cmddistributor::FEvalIIP;
using cmddistributor::FEvalResult;
using cmddistributor::RuntimeException;
using testing::HasSubstr;
using tlutil::cmddistributor::LockBFLHelper;
namespace detail = cmddistributor::detail;

// The stand-in's serializer and record refuse to work without their locks, so the code under
// test takes them itself; the tests take them only around what they do on their own.
std::vector<detail::ByteVector> serialized(const std::vector<txArray*>& arrays)
{
    // The lock ends with this call, so the extraction a test runs next has to take its own.
    LockBFLHelper lock;
    return detail::serializeTxArrays(arrays);
}

FEvalResult::Form formOf(FEvalResult& record)
{
    std::lock_guard lock(record.mutex());
    return record.getForm();
}

TEST(ResultConversion, RequestCarriesOneTextInputAndAsksForOneOutput)
{
    cmddistributor::RunOptions options;
    cmddistributor::FEvalCmdRequest request("metric.internal.getPVScript", u"plant:7", options);
    // Compared as a number, so that renumbering the enumerators shows up here.
    EXPECT_EQ(static_cast<int>(request.getStreamID()), -2);
    EXPECT_EQ(request.getOutputSink(), options.getOutSink());
    EXPECT_EQ(request.getErrorSink(), options.getErrSink());

    // The pointer cast gives null for a payload of another class, and ASSERT_TRUE then stops the
    // test before iip is dereferenced.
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
    // The test destroys the arrays it got from inputs(). serializedInputs() must still yield the
    // same text afterwards, so the data may not depend on these arrays.
    detail::nullSafeTxVecDestroy(inputs);

    const std::vector<detail::ByteVector> bytes = data.serializedInputs();
    {
        LockBFLHelper lock;
        std::vector<txArray*> fromBytes = detail::deserializeTxArrays(bytes);
        ASSERT_EQ(fromBytes.size(), 1u);
        EXPECT_EQ(matrix::get_ustring(fromBytes[0]), u"plant:7");
        detail::nullSafeTxVecDestroy(fromBytes);
    }

    try {
        data.createResult(std::vector<foundation::telvardata::Array> {});
        FAIL() << "data arrays accepted";
    } catch (const std::runtime_error& error) {
        // Only the prefix is fixed; the size check asks that something follows the colon, whatever
        // it says.
        EXPECT_THAT(error.what(), testing::StartsWith("Cannot create completed event from :"));
        EXPECT_GT(std::string(error.what()).size(), std::string("Cannot create completed event from :").size());
    }
}

TEST(ResultConversion, TypedValueIsReadOnce)
{
    auto record = FEvalResult::withTypedValue({}, boost::none, boost::any(std::u16string(u"once")));
    EXPECT_EQ(cmddistributor::extractTextResult(*record), u"once");
    // A successful read moves the text out and leaves the record marked MovedOut, after which a
    // second read is refused instead of returning an empty text.
    EXPECT_EQ(formOf(*record), FEvalResult::Form::MovedOut);
    try {
        cmddistributor::extractTextResult(*record);
        FAIL() << "read twice";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Cannot use FEvalResult results after move.");
    }
}

TEST(ResultConversion, SerializedArraysAreConvertedAndAFailedReadKeepsTheRecord)
{
    // 10 is the length of "from bytes": four letters, a space and five letters.
    txArray* answer = matrix::create(u"from bytes", 10);
    txArray* number = matrix::createDouble(4);
    // Only the first array is the answer: the number behind it is ignored here, whereas in the
    // next record the number comes first and the read fails.
    auto record = FEvalResult::withSerializedArrays({}, boost::none, serialized({answer, number}));
    EXPECT_EQ(cmddistributor::extractTextResult(*record), u"from bytes");

    auto refused = FEvalResult::withSerializedArrays({}, boost::none, serialized({number}));
    EXPECT_THROW(cmddistributor::extractTextResult(*refused), std::runtime_error);
    EXPECT_EQ(formOf(*refused), FEvalResult::Form::SerializedArrays);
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

    // The value holds an int, and any_cast asks for the exact type, so it throws rather than
    // turning 42 into text.
    auto wrongType = FEvalResult::withTypedValue({}, boost::none, boost::any(42));
    EXPECT_THROW(cmddistributor::extractTextResult(*wrongType), boost::bad_any_cast);

    // A record of the base class has no typed value or arrays to read, so the converter has to
    // fail with std::bad_cast.
    cmddistributor::IIPResult otherClass({}, boost::none);
    EXPECT_THROW(cmddistributor::extractTextResult(otherClass), std::bad_cast);
}

TEST(ResultConversion, RecordCarryingAnInterpreterErrorRaisesIt)
{
    const RuntimeException interrupted(tlutil::cmddistributor::Interrupted, "stopped by the user", "tl:Stopped", "f",
                                       {{"f.tl", "f", 4}}, {}, false, {});
    txArray* answer = matrix::create(u"partial", 7);
    std::unique_ptr<FEvalResult> records[] = {
        FEvalResult::withTypedValue({}, interrupted, boost::any(std::u16string(u"partial"))),
        FEvalResult::withSerializedArrays({}, interrupted, serialized({answer})),
    };
    // The second record keeps serialized bytes and not the array itself, so the array can go
    // before the records are read.
    matrix::destroy(answer);
    for (std::unique_ptr<FEvalResult>& record : records) {
        // The form is taken before the read and compared after it: raising the error must leave
        // the partial text in place, unlike a successful read, which moves a typed value out.
        const FEvalResult::Form form = formOf(*record);
        SCOPED_TRACE(static_cast<int>(form));
        try {
            cmddistributor::extractTextResult(*record);
            ADD_FAILURE() << "read as a success";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.getExecutionStatus(), tlutil::cmddistributor::Interrupted);
            EXPECT_STREQ(error.what(), "stopped by the user");
            // The whole stack is compared, so the raised error has to keep the frame f.tl, f, 4
            // and not only the status and message.
            EXPECT_EQ(error.GetStack(), interrupted.GetStack());
        }
        EXPECT_EQ(formOf(*record), form);
    }
}

} // namespace
