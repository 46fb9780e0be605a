/*
 * Wraps a bundle's manifest in a small ZIP built in memory and puts it at the end of a library
 * file. makeResourceArchive checks the manifest, lets libzip write into a memory buffer and reads
 * the finished bytes back. appendResourceArchive takes such bytes, cuts off an archive the library
 * already ends with and writes the new one there.
 */
#include "ResourceArchive.hpp"

#include "loader/AppendedArchive.hpp"

#include <nlohmann/json.hpp>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace qd::resources {
namespace {

struct SourceFree {
    // Drops one reference; libzip frees the source only when the last one is gone.
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

[[noreturn]] void fail(const std::string& what, zip_error_t* error)
{
    const std::string message = what + ": " + zip_error_strerror(error);
    throw std::runtime_error(message);
}

void checkManifest(const std::string& bundleName, const std::string& manifestText)
{
    nlohmann::json manifest;
    try {
        manifest = nlohmann::json::parse(manifestText);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("the manifest is not valid JSON: ") + error.what());
    }
    if (!manifest.is_object()) {
        throw std::runtime_error("the manifest is not a JSON object");
    }
    // The key is looked up as one flat name, dot included, not as a path. The string test must
    // precede get, which would throw a JSON exception instead of std::runtime_error on another
    // type.
    const auto name = manifest.find("bundle.symbolic_name");
    if (name == manifest.end() || !name->is_string() || name->get<std::string>() != bundleName) {
        throw std::runtime_error("the manifest's \"bundle.symbolic_name\" is not \"" + bundleName + "\"");
    }
}

// Where a ZIP appended to `file` begins, or the file's size when it ends
// with none (or with the remains of a damaged one, which are kept).
std::size_t appendedArchiveStart(const std::string& file)
{
    // Both fallbacks return file.size(), which tells the caller to cut nothing.
    try {
        const auto span = loader::findAppendedArchive(file, file.size());
        return span ? static_cast<std::size_t>(span->begin) : file.size();
    } catch (const std::runtime_error&) {
        return file.size();
    }
}

} // namespace

std::string makeResourceArchive(const std::string& bundleName, const std::string& manifestText)
{
    checkManifest(bundleName, manifestText);
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        fail("cannot make an archive buffer", &error);
    }
    // The buffer must outlive zip_close, which writes into it.
    zip_source_keep(buffer.get());
    // An opened archive takes over one of the two references and gives it up in zip_close or
    // zip_discard. A failed open takes none, so the extra one is released by hand.
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(buffer.get());
        fail("cannot make an archive", &error);
    }
    const std::string manifestName = bundleName + "/manifest.json";
    // The final 0 makes libzip borrow the bytes, so manifestText must stay alive until zip_close
    // has run.
    zip_source_t* manifest = zip_source_buffer(archive, manifestText.data(), manifestText.size(), 0);
    const zip_int64_t index
        = manifest == nullptr ? -1 : zip_file_add(archive, manifestName.c_str(), manifest, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // Only a successful add passes the source to the archive; until then it must be freed
        // here.
        zip_source_free(manifest);
        const std::string message = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot add " + manifestName + ": " + message);
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) != 0
        || zip_dir_add(archive, (bundleName + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        const std::string message = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot build the archive: " + message);
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it still needs zip_discard, and the error
        // text is copied before that destroys it.
        const std::string message = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write the archive: " + message);
    }

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer.get(), &stat) != 0 || zip_source_open(buffer.get()) != 0) {
        fail("cannot read the archive back", zip_source_error(buffer.get()));
    }
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), bytes.size());
    zip_source_close(buffer.get());
    if (read < 0 || static_cast<std::size_t>(read) != bytes.size()) {
        throw std::runtime_error("cannot read the archive back");
    }
    return bytes;
}

void appendResourceArchive(const std::string& libraryPath, const std::string& archive)
{
    std::string file;
    {
        std::ifstream in(libraryPath, std::ios::binary);
        if (!in) {
            throw std::runtime_error(libraryPath + ": cannot be opened");
        }
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // If a 1000-byte file has an archive starting at 800, keep is 800 and the new archive is
    // written from there. Without one, keep is 1000 and the file is not cut.
    const std::size_t keep = appendedArchiveStart(file);
    if (keep != file.size()) {
        std::filesystem::resize_file(libraryPath, keep);
    }
    std::ofstream out(libraryPath, std::ios::binary | std::ios::app);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    // Closing flushes, so the test below sees late write errors as well as a failed open.
    out.close();
    if (!out) {
        throw std::runtime_error(libraryPath + ": cannot append the resource archive");
    }
}

} // namespace qd::resources
