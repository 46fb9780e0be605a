/*
 * Builds, copies and rethrows an interpreter error so that it can cross threads whole, with the
 * message kept as UTF-8 and converted only on request.
 */
#include "host/interpreter/cmddistributor/RuntimeException.hpp"

#include "host/foundation/i18n/ustring.hpp"

#include <utility>

namespace cmddistributor {

// The message is taken by reference because it is copied twice, into the base class and into
// message_, which what() returns.
RuntimeException::RuntimeException(tlutil::cmddistributor::inExecutionStatus status, const std::string& message,
                                   std::string id, std::string functionName, std::vector<StackFrame> stack,
                                   std::vector<RuntimeException> causes, bool flag,
                                   std::vector<MessageArgument> arguments)
    : std::runtime_error(message), // NOLINT(bugprone-throw-keyword-missing)
      status_(status),
      message_(message),
      id_(std::move(id)),
      functionName_(std::move(functionName)),
      stack_(std::move(stack)),
      causes_(std::move(causes)), // NOLINT(bugprone-throw-keyword-missing)
      flag_(flag),
      arguments_(std::move(arguments))
{
}

RuntimeException::~RuntimeException() noexcept = default;

std::u16string RuntimeException::GetUnicodeMessageTxt() const
{
    return fl::i18n::utf8_to_ustring(what());
}

const boost::exception_detail::clone_base* RuntimeException::clone() const
{
    return new RuntimeException(*this);
}

void RuntimeException::rethrow() const
{
    // Throws a copy of exactly this type; a derived class would lose its own part unless it
    // overrides both clone and rethrow.
    throw *this;
}

} // namespace cmddistributor
