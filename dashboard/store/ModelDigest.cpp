/*
 * Computes a SHA-256 through OpenSSL's EVP interface: a fresh context for each call is fed the
 * bytes, finished, and its digest spelled in hex.
 */
#include "dashboard/store/ModelDigest.hpp"
#include "dashboard/status/DashboardError.hpp"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace qddash {

namespace {

class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free)
    {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            throw DashboardError(ErrorCategory::Store, "SHA-256 is not available");
        }
    }

    void add(const char* bytes, std::size_t count) { EVP_DigestUpdate(context_.get(), bytes, count); }

    // Finishing ends the context's use, so this is called once, after the last add().
    std::string hex()
    {
        // Room for the largest digest EVP knows; `length` comes back as 32 for SHA-256.
        std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < length; ++i) {
            // High half first: 0x3A gives '3', then 'a'.
            text += digits[digest[i] >> 4U];
            text += digits[digest[i] & 0xFU];
        }
        return text;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

} // namespace

std::string sha256Of(std::string_view bytes)
{
    Sha256 sha;
    sha.add(bytes.data(), bytes.size());
    return sha.hex();
}

} // namespace qddash
