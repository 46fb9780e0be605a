/*
 * Builds a ZIP archive wholly in memory through libzip and returns its bytes as a string, so that
 * a test needs no file on disk.
 */
#pragma once

#include <zip.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

// A ZIP archive in memory holding `entries` (name, content) in order, each
// deflated; a name ending in "/" is a directory entry.
inline std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_error_t error;
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive drops its reference to the buffer; this second one keeps the written
    // bytes readable until zip_source_free.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(archive, name.c_str(), 0);
            continue;
        }
        // libzip reads the content during zip_close and, given 0, does not free it, so `entries`
        // must stay unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_file_add(archive, name.c_str(), data, 0);
    }
    if (zip_close(archive) != 0) {
        throw std::runtime_error("fixture archive: " + std::string(zip_strerror(archive)));
    }
    zip_stat_t stat;
    zip_source_stat(buffer, &stat);
    std::string bytes(stat.size, '\0');
    zip_source_open(buffer);
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

} // namespace fixture
