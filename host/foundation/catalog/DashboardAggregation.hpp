#pragma once

#include "host/foundation/except/MessageID.hpp"

#include <string>

namespace dashboard::aggregation {

// Catalog "dashboard:aggregation", key "UnsupportedDataType": an aggregation
// algorithm (argument 0) met a child result whose value type (argument 1,
// by name) it cannot add up.
class UnsupportedDataType : public foundation::core::except::MessageID {
public:
    UnsupportedDataType(std::u16string algorithmID, std::u16string typeName)
        : MessageID("dashboard:aggregation", "UnsupportedDataType", {std::move(algorithmID), std::move(typeName)})
    {
    }
};

} // namespace dashboard::aggregation
