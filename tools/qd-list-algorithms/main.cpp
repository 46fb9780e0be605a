// Creates every algorithm that the factory serves and prints its identifier,
// its class and, for a wrapper, the TELVAR function it runs.

#include "host/foundation/i18n/ustring.hpp"
#include "host/metric/tl/TELVARImplementedAlgorithmMixin.hpp"
#include "metric/QDAlgorithmFactory.hpp"

#include <CLI/CLI.hpp>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

// Turns the mangled name into a readable one, falling back to the raw name when demangling fails.
// __cxa_demangle returns malloc'ed memory, hence std::free as the deleter.
std::string className(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app("Creates every algorithm the factory serves, without the service framework, and prints one line "
                 "each: its identifier, its class and, for a wrapper, the TELVAR function it runs (- for none).",
                 "qd-list-algorithms");
    app.set_version_flag("--version", std::string("qd-list-algorithms ") + QD_VERSION);
    app.footer("Exit status: 0 listed, 1 an algorithm could not be created, 2 a usage error.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, version or error text. It returns 0 for help and version; its
        // various error codes become 2, which keeps 1 for failures while listing.
        return app.exit(e) == 0 ? 0 : 2;
    }
    try {
        metric::QDAlgorithmFactory factory;
        for (const std::u16string& id : factory.getAlgorithmIDs()) {
            // Each algorithm lives for one pass of the loop. An exception ends the listing, but
            // the lines already printed stay.
            const std::unique_ptr<metric::Algorithm> algorithm = factory.createAlgorithm(id);
            const metric::Algorithm& a = *algorithm;
            // The cast looks at the object's real type and gives null for an algorithm without the
            // mixin, which prints as "-".
            const auto* wrapper = dynamic_cast<const metric::tl::TELVARImplementedAlgorithmMixin*>(&a);
            // The temporary strings last until printf returns, so their c_str pointers stay valid.
            // The width 34 pads short names but does not cut long ones.
            std::printf("%-34s %-34s %s\n", fl::i18n::ustring_to_utf8(id).c_str(), className(typeid(a)).c_str(),
                        wrapper ? fl::i18n::ustring_to_utf8(wrapper->getTELVARFunctionName()).c_str() : "-");
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qd-list-algorithms: %s\n", e.what());
        return 1;
    }
}
