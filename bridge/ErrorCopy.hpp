#pragma once

#include <boost/exception_ptr.hpp>

namespace cmddistributor {

// Errors bound for a result slot, in a form that the waiting thread can rethrow while the
// delivering thread still holds, rethrows or destroys the error it was given. Every rethrow of
// such a copy throws an object of its own: it shares no message text and no Boost
// error-information record (whose count Boost keeps without atomics) with any other copy.
//
// What a copy rethrows, by the first rule that applies:
// 1. a cmddistributor::RuntimeException: an exact copy;
// 2. an error of the standard classes that carry a message (logic_error, domain_error,
//    invalid_argument, length_error, out_of_range, runtime_error, range_error, overflow_error,
//    underflow_error, ios_base::failure): a plain object of the most derived of these classes
//    with the same message, so a class derived from one of them arrives as that class;
// 3. any other error that copies itself for transport (a Boost clone, such as
//    boost::bad_any_cast): an exact copy;
// 4. bad_alloc, bad_cast, bad_typeid, bad_exception: a plain object of that class;
// 5. anything else: a boost::unknown_exception.

// The error being handled; call it inside a catch block.
boost::exception_ptr copyCurrentError();

// The non-empty `error`, rethrown on the calling thread and copied there.
boost::exception_ptr copyError(const boost::exception_ptr& error);

// A boost::broken_promise, for a slot given up without a value.
boost::exception_ptr brokenPromiseError();

} // namespace cmddistributor
