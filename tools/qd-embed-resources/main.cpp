// qd-embed-resources: appends a bundle's resource archive to its library.

#include "ResourceArchive.hpp"

#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char** argv)
{
    CLI::App app {"Appends a bundle's resource archive (its manifest) to the bundle's shared library."};
    std::string library;
    std::string bundleName;
    std::string manifestPath;
    app.add_option("--library", library, "the bundle's shared library")->required();
    app.add_option("--bundle-name", bundleName, "the bundle's symbolic name")->required();
    app.add_option("--manifest", manifestPath, "the bundle's manifest.json")->required()->check(CLI::ExistingFile);
    CLI11_PARSE(app, argc, argv);

    try {
        std::ifstream in(manifestPath, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration. An empty
        // manifest file yields an empty string, which makeResourceArchive rejects as invalid JSON.
        const std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The archive is fully built before appendResourceArchive starts, so a manifest that is
        // rejected leaves the library untouched.
        qd::resources::appendResourceArchive(library, qd::resources::makeResourceArchive(bundleName, manifest));
    } catch (const std::exception& error) {
        std::cerr << "qd-embed-resources: " << manifestPath << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}
