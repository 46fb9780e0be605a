// The dashboard's list of the artifact types the metrics give meaning to
// (for its near-miss warnings) held against the metrics themselves.

#include "dashboard/catalog/ArtifactTypes.hpp"
#include "metric/Hierarchy.hpp"

#include "host/alm/Database.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ArtifactTypesCatalog, ListsEveryReferenceTypeOfTheHierarchyMetrics)
{
    alm::Database db;
    for (const std::string_view type : qddash::artifacttype::referenceTypes) {
        EXPECT_TRUE(metric::isReferenceArtifact(db.addArtifact(std::string(type)))) << type;
    }
    // Every other type the metrics know is an ordinary layer.
    for (const std::string_view type : qddash::artifacttype::codeTypes) {
        EXPECT_FALSE(metric::isReferenceArtifact(db.addArtifact(std::string(type)))) << type;
    }
    EXPECT_FALSE(metric::isReferenceArtifact(db.addArtifact(std::string(qddash::artifacttype::chart))));
}

} // namespace
