/*
 * Gives tests a script interpreter with a canned answer: the constructor registers the function,
 * builds the interpreter on that distributor and makes it current, and the recorded arguments can
 * be read back afterwards.
 */
#pragma once

#include "host/interpreter/cmddistributor/CmdDistributor.hpp"
#include "host/interpreter/tvm/Factory.hpp"

#include <boost/make_shared.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qdtest {

// A stand-in interpreter, current on the constructing thread while it lives, whose
// "metric.internal.getPVScript" answers with `answer` and records every argument it is given.
class ScriptInterpreter {
public:
    using Answer = std::function<std::u16string(const std::u16string&)>;

    explicit ScriptInterpreter(Answer answer)
        : record_(std::make_shared<Record>()), distributor_(boost::make_shared<cmddistributor::CmdDistributor>(1))
    {
        // The function shares ownership of the record and so does not depend on the lifetime of
        // this object.
        distributor_->registerTextFunction("metric.internal.getPVScript",
                                           [record = record_, answer = std::move(answer)](const std::u16string& a) {
                                               {
                                                   // The inner block frees the mutex before answer
                                                   // runs, so an answer may itself call arguments()
                                                   // without a deadlock.
                                                   const std::lock_guard<std::mutex> lock(record->mutex);
                                                   record->arguments.push_back(a);
                                               }
                                               return answer(a);
                                           });
        vm_ = std::make_shared<tvm::TVM>(distributor_);
        scope_ = std::make_unique<tvm::Factory::CurrentTVMScope>(vm_);
    }

    // Returns a copy taken under the lock.
    std::vector<std::u16string> arguments() const
    {
        const std::lock_guard<std::mutex> lock(record_->mutex);
        return record_->arguments;
    }

private:
    struct Record {
        std::mutex mutex;
        std::vector<std::u16string> arguments;
    };

    std::shared_ptr<Record> record_;
    boost::shared_ptr<cmddistributor::CmdDistributor> distributor_;
    std::shared_ptr<tvm::TVM> vm_;
    // Declared last and so destroyed first: the scope ends while the interpreter it made current
    // still exists.
    std::unique_ptr<tvm::Factory::CurrentTVMScope> scope_;
};

} // namespace qdtest
