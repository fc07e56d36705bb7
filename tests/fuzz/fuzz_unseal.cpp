// Unsealing arbitrary text under a fixed key: it opens or fails with Error,
// and sealing the same bytes as a password opens to them again.

#include "app/core/Secrets.h"
#include "platform/Error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace velquin;

namespace {

const std::filesystem::path& KeyFile();

std::filesystem::path MakeKeyFile() {
    auto p = std::filesystem::temp_directory_path() /
             ("fuzz-unseal-" + std::to_string(getpid()) + ".key");
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) std::abort();
    const std::string key(32, '\x5A');
    std::fwrite(key.data(), 1, key.size(), f);
    std::fclose(f);
    std::atexit([] { std::filesystem::remove(KeyFile()); });
    return p;
}

// Never destroyed, so the removal at exit can still use it.
const std::filesystem::path& KeyFile() {
    static const auto* path = new std::filesystem::path(MakeKeyFile());
    return *path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        UnsealSecret(std::string(SealedPrefix) + std::string(bytes), KeyFile());
    } catch (const Error&) {
    }
    try {
        UnsealSecret(bytes, KeyFile()); // the prefix need not be there
    } catch (const Error&) {
    }
    if (UnsealSecret(SealSecret(bytes, KeyFile()), KeyFile()) != bytes) std::abort();
    return 0;
}
