/*
 * Takes a group of output files through finishing and placing in the order they were opened. A
 * file that throws in finish ends that loop at once, whereas commit goes on past one that fails to
 * be placed.
 */
#include "dashboard/output/OutputCommit.hpp"

#include "dashboard/output/SignalCleanup.hpp"
#include "dashboard/status/DashboardError.hpp"

#include <exception>

namespace qddash {

OutputCommit::OutputCommit(OutputFile::RenameStep rename) : rename_(rename)
{
}

OutputFile& OutputCommit::open(const std::string& path)
{
    files_.push_back(OutputFile::open(path));
    // The vector holds pointers, so this reference stays valid when later calls make it grow.
    return *files_.back();
}

void OutputCommit::finish()
{
    for (const std::unique_ptr<OutputFile>& file : files_) {
        file->finish();
    }
}

void OutputCommit::commit()
{
    std::exception_ptr failure;
    SignalCleanup::hold();
    for (const std::unique_ptr<OutputFile>& file : files_) {
        try {
            file->place(rename_);
        } catch (const DashboardError&) {
            // The first failure is kept and rethrown after the release, once the remaining files
            // have been tried.
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    SignalCleanup::release();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void OutputCommit::discard()
{
    for (const std::unique_ptr<OutputFile>& file : files_) {
        file->discard();
    }
}

} // namespace qddash
