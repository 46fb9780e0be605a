#pragma once

#include "host/interpreter/tlutil/cmddistributor/ExecutionStatus.hpp"

#include <boost/exception/exception.hpp>
#include <boost/variant.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace cmddistributor {

// One frame of the interpreter's call stack at the point of an error.
struct StackFrame {
    std::string file;
    std::string function;
    int line = 0;

    friend bool operator==(const StackFrame& a, const StackFrame& b)
    {
        return a.file == b.file && a.function == b.function && a.line == b.line;
    }
};

// A value that fills a placeholder of the error's message.
using MessageArgument = boost::variant<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                                       std::uint32_t, std::int64_t, std::uint64_t, float, double, std::u16string>;

// An error raised on the interpreter side of a request. It copies itself for transport between
// threads (boost::current_exception takes an exact copy, causes and arguments included), so it
// reaches a waiting caller with its own type and fields however it was thrown.
class RuntimeException : public std::runtime_error, public virtual boost::exception_detail::clone_base {
public:
    // `message` is UTF-8; `id` is the message identifier ("catalog:key"); `functionName` the
    // interpreter function that failed. `flag` is carried for the host and not interpreted here.
    RuntimeException(tlutil::cmddistributor::inExecutionStatus status, const std::string& message, std::string id,
                     std::string functionName, std::vector<StackFrame> stack, std::vector<RuntimeException> causes,
                     bool flag, std::vector<MessageArgument> arguments);
    RuntimeException(const RuntimeException&) = default;
    RuntimeException& operator=(const RuntimeException&) = default;
    ~RuntimeException() noexcept override;

    tlutil::cmddistributor::inExecutionStatus getExecutionStatus() const { return status_; }
    const std::string& GetID() const { return id_; }
    // The message as UTF-16; a message that is not valid UTF-8 throws std::invalid_argument.
    std::u16string GetUnicodeMessageTxt() const;
    const std::string& GetFuncName() const { return functionName_; }
    const std::vector<StackFrame>& GetStack() const { return stack_; }
    const std::vector<RuntimeException>& GetCauses() const { return causes_; }
    const std::vector<MessageArgument>& GetArguments() const { return arguments_; }
    bool getFlag() const { return flag_; }
    // The message; each copy owns its text, so copies on different threads share no buffer.
    const char* what() const noexcept override { return message_.c_str(); }

    const boost::exception_detail::clone_base* clone() const override;
    [[noreturn]] void rethrow() const override;

private:
    tlutil::cmddistributor::inExecutionStatus status_;
    std::string message_;
    std::string id_;
    std::string functionName_;
    std::vector<StackFrame> stack_;
    std::vector<RuntimeException> causes_;
    bool flag_;
    std::vector<MessageArgument> arguments_;
};

} // namespace cmddistributor
