#include "BundleArchive.hpp"

#include "loader/AppendedArchive.hpp"

#include <nlohmann/json.hpp>
#include <zip.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace cppmicroservices::detail {
namespace {

// Manifests are small; a larger entry is refused rather than inflated.
constexpr zip_uint64_t maxManifestSize = 4U << 20U;
// Deeper nesting than any manifest needs is refused before the values are built.
constexpr int maxManifestDepth = 64;

std::string zipMessage(zip_error_t* error)
{
    return zip_error_strerror(error);
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

Any toAny(const nlohmann::json& value, int depth)
{
    if (depth > maxManifestDepth) {
        throw std::runtime_error("nested more than " + std::to_string(maxManifestDepth) + " levels deep");
    }
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        AnyMap map;
        for (const auto& [key, item] : value.items()) {
            map.insert_or_assign(key, toAny(item, depth + 1));
        }
        return map;
    }
    case nlohmann::json::value_t::array: {
        std::vector<Any> items;
        items.reserve(value.size());
        for (const auto& item : value) {
            items.push_back(toAny(item, depth + 1));
        }
        return items;
    }
    case nlohmann::json::value_t::string:
        return value.get<std::string>();
    case nlohmann::json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(LLONG_MAX)) {
            return value.get<double>();
        }
        const auto number = value.get<long long>();
        if (number >= INT_MIN && number <= INT_MAX) {
            return static_cast<int>(number);
        }
        return number;
    }
    case nlohmann::json::value_t::number_float:
        return value.get<double>();
    default:
        return Any();
    }
}

} // namespace

AnyMap parseManifest(std::string_view text)
{
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("not valid JSON: ") + error.what());
    }
    if (!json.is_object()) {
        throw std::runtime_error(std::string("a manifest must be a JSON object, not ") + json.type_name());
    }
    return any_cast<AnyMap>(toAny(json, 0));
}

std::vector<BundleManifest> readBundleManifests(std::string_view file)
{
    const std::optional<qd::loader::ArchiveSpan> span = qd::loader::findAppendedArchive(file, file.size());
    if (!span) {
        throw std::runtime_error(
            "no resource archive: the file does not end with a ZIP end-of-central-directory record");
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(file.data() + span->begin, span->end - span->begin, 0, &error);
    if (source == nullptr) {
        const std::string message = zipMessage(&error);
        zip_error_fini(&error);
        throw std::runtime_error("the resource archive cannot be read: " + message);
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_source_free(source);
        const std::string message = zipMessage(&error);
        zip_error_fini(&error);
        throw std::runtime_error("the resource archive is damaged or truncated: " + message);
    }
    zip_error_fini(&error);

    std::vector<BundleManifest> manifests;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* rawName = zip_get_name(archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
        if (rawName == nullptr) {
            continue;
        }
        const std::string name = rawName;
        const std::size_t slash = name.find('/');
        if (slash == 0 || slash == std::string::npos || name.compare(slash, std::string::npos, "/manifest.json") != 0) {
            continue;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0
            || (stat.valid & ZIP_STAT_SIZE) == 0) {
            throw std::runtime_error(name + ": " + zip_strerror(archive.get()));
        }
        if (stat.size > maxManifestSize) {
            throw std::runtime_error(name + ": " + std::to_string(stat.size) + " bytes, more than a manifest may have");
        }
        std::unique_ptr<zip_file_t, EntryCloser> entry(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
        if (!entry) {
            throw std::runtime_error(name + ": " + zip_strerror(archive.get()));
        }
        std::string text(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t read = zip_fread(entry.get(), text.data(), stat.size);
        if (read < 0) {
            throw std::runtime_error(name + ": cannot be inflated: " + zip_file_strerror(entry.get()));
        }
        if (static_cast<zip_uint64_t>(read) != stat.size) {
            // The data ends early without an error of its own.
            throw std::runtime_error(name + ": cannot be inflated: its data ends after " + std::to_string(read)
                                     + " bytes, its entry claims " + std::to_string(stat.size));
        }
        BundleManifest manifest {name.substr(0, slash), {}};
        try {
            manifest.headers = parseManifest(text);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(name + ": " + e.what());
        }
        const auto symbolicName = manifest.headers.find("bundle.symbolic_name");
        if (symbolicName == manifest.headers.end() || symbolicName->second.Type() != typeid(std::string)) {
            throw std::runtime_error(name + ": \"bundle.symbolic_name\" is missing or not a text");
        }
        if (any_cast<std::string>(symbolicName->second) != manifest.directory) {
            throw std::runtime_error(name + ": \"bundle.symbolic_name\" \""
                                     + any_cast<std::string>(symbolicName->second)
                                     + "\" is not the name of its directory \"" + manifest.directory + "\"");
        }
        manifests.push_back(std::move(manifest));
    }
    if (manifests.empty()) {
        throw std::runtime_error("the resource archive holds no \"<symbolic name>/manifest.json\"");
    }
    return manifests;
}

} // namespace cppmicroservices::detail
