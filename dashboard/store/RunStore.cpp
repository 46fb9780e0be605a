#include "dashboard/store/RunStore.hpp"

#include "dashboard/store/PostgresStore.hpp"
#include "dashboard/store/SqliteStore.hpp"
#include "dashboard/store/StoreError.hpp"
#include "dashboard/store/StoreTarget.hpp"

namespace qddash {

RunStore::~RunStore() = default;

void RunStore::refuseNewerSchema(const std::string& name, long long found)
{
    throw StoreError(name + ": the store has schema version " + std::to_string(found)
                     + ", written by a newer qd-dashboard; this one reads up to version "
                     + std::to_string(schemaVersion) + " (left unchanged; use a newer qd-dashboard)");
}

std::unique_ptr<RunStore> openRunStore(const std::string& target, StoreAccess access)
{
    if (isPostgresUri(target)) {
        return std::make_unique<PostgresStore>(target, access);
    }
    return std::make_unique<SqliteStore>(target, access);
}

} // namespace qddash
