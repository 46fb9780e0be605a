#include "bridge/ErrorCopy.hpp"

#include "host/interpreter/cmddistributor/RuntimeException.hpp"

#include <boost/exception/exception.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/futures/future_error.hpp>

#include <exception>
#include <ios>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace cmddistributor {

namespace {

using boost::exception_detail::clone_base;

// Throws a new `E` made from the message at every rethrow; a class without a message of its
// own is default-constructed.
template <typename E>
class FreshError final : public clone_base {
public:
    explicit FreshError(std::string message) : message_(std::move(message)) { }

    const clone_base* clone() const override { return new FreshError(*this); }

    [[noreturn]] void rethrow() const override
    {
        if constexpr (std::is_constructible_v<E, const std::string&>) {
            throw E(message_);
        } else {
            throw E();
        }
    }

private:
    std::string message_;
};

// A stream failure is made again from its error code and the text it was constructed with,
// which what() shows followed by ": " and the code's own message.
class FreshStreamFailure final : public clone_base {
public:
    explicit FreshStreamFailure(const std::ios_base::failure& failure) : code_(failure.code()), message_(failure.what())
    {
        const std::string suffix = ": " + code_.message();
        if (message_.size() >= suffix.size()
            && message_.compare(message_.size() - suffix.size(), suffix.size(), suffix) == 0) {
            message_.resize(message_.size() - suffix.size());
        }
    }

    const clone_base* clone() const override { return new FreshStreamFailure(*this); }

    [[noreturn]] void rethrow() const override { throw std::ios_base::failure(message_, code_); }

private:
    std::error_code code_;
    std::string message_;
};

// An exact copy of an error that copies itself. Each rethrow throws from a clone of its own,
// so the thrown object shares Boost's error-information record with no other thread.
class ClonedError final : public clone_base {
public:
    explicit ClonedError(const clone_base& error) : copy_(error.clone()) { }
    ClonedError(const ClonedError& other) : clone_base(other), copy_(other.copy_->clone()) { }
    ClonedError& operator=(const ClonedError&) = delete;
    ~ClonedError() noexcept override = default;

    const clone_base* clone() const override { return new ClonedError(*this); }

    [[noreturn]] void rethrow() const override
    {
        const std::unique_ptr<const clone_base> fresh(copy_->clone());
        fresh->rethrow();
        std::terminate(); // rethrow does not return
    }

private:
    std::unique_ptr<const clone_base> copy_;
};

template <typename Copy, typename... Args>
boost::exception_ptr carry(Args&&... args)
{
    return boost::exception_ptr(
        boost::shared_ptr<const clone_base>(boost::make_shared<Copy>(std::forward<Args>(args)...)));
}

template <typename E>
boost::exception_ptr fresh(const char* message = "")
{
    return carry<FreshError<E>>(std::string(message));
}

boost::exception_ptr copyHandledError()
{
    try {
        throw;
    } catch (const RuntimeException& error) {
        return carry<ClonedError>(error);
    } catch (const std::domain_error& error) {
        return fresh<std::domain_error>(error.what());
    } catch (const std::invalid_argument& error) {
        return fresh<std::invalid_argument>(error.what());
    } catch (const std::length_error& error) {
        return fresh<std::length_error>(error.what());
    } catch (const std::out_of_range& error) {
        return fresh<std::out_of_range>(error.what());
    } catch (const std::logic_error& error) {
        return fresh<std::logic_error>(error.what());
    } catch (const std::ios_base::failure& error) {
        return carry<FreshStreamFailure>(error);
    } catch (const std::range_error& error) {
        return fresh<std::range_error>(error.what());
    } catch (const std::overflow_error& error) {
        return fresh<std::overflow_error>(error.what());
    } catch (const std::underflow_error& error) {
        return fresh<std::underflow_error>(error.what());
    } catch (const std::runtime_error& error) {
        return fresh<std::runtime_error>(error.what());
    } catch (const clone_base& error) {
        return carry<ClonedError>(error);
    } catch (const std::bad_alloc&) {
        return fresh<std::bad_alloc>();
    } catch (const std::bad_cast&) {
        return fresh<std::bad_cast>();
    } catch (const std::bad_typeid&) {
        return fresh<std::bad_typeid>();
    } catch (const std::bad_exception&) {
        return fresh<std::bad_exception>();
    } catch (...) {
        return fresh<boost::unknown_exception>();
    }
}

// Made before it is needed: when there is no memory left for a copy, this one stands in.
const boost::exception_ptr outOfMemory = fresh<std::bad_alloc>();

} // namespace

boost::exception_ptr copyCurrentError()
{
    try {
        return copyHandledError();
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    }
}

boost::exception_ptr copyError(const boost::exception_ptr& error)
{
    try {
        boost::rethrow_exception(error);
    } catch (...) {
        return copyCurrentError();
    }
}

boost::exception_ptr brokenPromiseError()
{
    return fresh<boost::broken_promise>();
}

} // namespace cmddistributor
