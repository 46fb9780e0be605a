#include "dashboard/store/RunStore.hpp"

#include "dashboard/store/PostgresStore.hpp"
#include "dashboard/store/SqliteStore.hpp"
#include "dashboard/store/StoreTarget.hpp"

namespace qddash {

RunStore::~RunStore() = default;

std::unique_ptr<RunStore> openRunStore(const std::string& target, StoreAccess access)
{
    if (isPostgresUri(target)) {
        return std::make_unique<PostgresStore>(target, access);
    }
    return std::make_unique<SqliteStore>(target, access);
}

} // namespace qddash
