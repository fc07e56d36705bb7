/*
 * Seals and opens short texts with libsodium's secretbox, using one symmetric key read from a
 * file. Sealing puts a fresh random nonce before the authenticated ciphertext, encodes both as
 * base64 and sets SealedPrefix in front; opening takes the same steps backwards and raises Error
 * when the text or the key does not match. Only sealing may create the key file, opening needs it
 * to exist. The key is read anew for each call and wiped when that call ends, by return or by
 * exception.
 */
#include "app/core/Secrets.h"

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Cp1252Literal.h"
#include "platform/Error.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velquin {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

void InitSodium() {
    // The static runs sodium_init once, even with several threads, and its result holds for the
    // rest of the process. A repeated initialisation returns 1, so every value from 0 up is
    // success.
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw Error("Die Verschlüsselungsbibliothek kann nicht gestartet werden"_cp1252);
}

std::string PathText(const std::filesystem::path& p) {
    return Utf8ToCp1252(p.string());
}

// Open to others, the key opens every sealed password for them too; said
// once per process, the sealing still works.
void WarnWhenOpen(const std::filesystem::path& keyFile, mode_t mode) {
    static std::atomic<bool> said{false};
    // Any group or other bit counts: 0640 & 077 is 040 and warns, 0600 gives 0 and does not. The
    // exchange lets just one thread print.
    if ((mode & 077) == 0 || said.exchange(true)) return;
    std::fprintf(stderr, "%s\n",
                 Cp1252ToUtf8(fmt::format("Hinweis: Die Schlüsseldatei {} ist für andere "
                                          "zugänglich (Rechte {:04o}); chmod 600 {}"_cp1252,
                                          PathText(keyFile), mode & 07777, PathText(keyFile)))
                     .c_str());
}

// False means the file could not be opened, for whatever reason. A file that opens but is not a
// regular one of exactly the key's length raises Error instead, so a damaged key is never replaced
// by a new one.
bool ReadKey(const std::filesystem::path& keyFile, Key& key) {
    // Without O_NONBLOCK a FIFO in its place would wait for a writer for ever.
    int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error(fmt::format("Die Schlüsseldatei {} ist keine gewöhnliche Datei"_cp1252,
                                PathText(keyFile)));
    }
    WarnWhenOpen(keyFile, st.st_mode);
    unsigned char extra = 0;
    // The second read must meet the end of the file: with a 32-byte key, a file of 33 bytes is
    // refused as well as one of 31.
    bool ok = ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
              ::read(fd, &extra, 1) == 0;
    ::close(fd);
    if (!ok)
        throw Error(fmt::format("Die Schlüsseldatei {} ist beschädigt"_cp1252, PathText(keyFile)));
    return true;
}

// Loads the key, making it first when there is none. Two processes that make
// one at the same moment agree on the one that was linked in first.
void LoadOrCreateKey(const std::filesystem::path& keyFile, Key& key) {
    if (ReadKey(keyFile, key)) return;
    TAtomicFile file(keyFile.string());
    randombytes_buf(key.data(), key.size());
    std::string bytes(reinterpret_cast<const char*>(key.data()), key.size());
    bool made = file.Open() && file.Write(bytes);
    sodium_memzero(bytes.data(), bytes.size());
    // EEXIST means another process has put its key there first, which is no failure. The read
    // below then replaces the bytes made here with those in the file, so both processes seal with
    // the same key.
    if (!made || (!file.CommitNew(0600) && errno != EEXIST))
        throw Error(fmt::format("In {} kann nicht geschrieben werden", PathText(keyFile)));
    if (!ReadKey(keyFile, key))
        throw Error(fmt::format("Die Schlüsseldatei {} fehlt"_cp1252, PathText(keyFile)));
}

} // namespace

bool IsSealed(std::string_view value) {
    return value.starts_with(SealedPrefix);
}

std::string SealSecret(std::string_view clear, const std::filesystem::path& keyFile) {
    InitSodium();
    KeyHolder k;
    LoadOrCreateKey(keyFile, k.key);
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   clear.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce,
                          k.key.data());
    // For an 8-character password the box is 24 + 16 + 8 = 48 bytes, which makes 64 base64
    // characters; the length given here is 65, as it counts the NUL.
    std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating NUL
    return std::string(SealedPrefix) + text;
}

std::string UnsealSecret(std::string_view sealed, const std::filesystem::path& keyFile) {
    InitSodium();
    std::string_view b64 = sealed.substr(std::min(sealed.size(), SealedPrefix.size()));
    const size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Too short a text cannot hold a box; libsodium must not see an empty buffer.
    std::vector<unsigned char> box(b64.size());
    size_t len = 0;
    const bool decoded =
        b64.size() >= overhead &&
        sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) == 0;
    KeyHolder k;
    // Without the check on len, the subtraction below would wrap round to a huge size.
    if (!decoded || len < overhead || !ReadKey(keyFile, k.key))
        throw Error("Ein versiegeltes Kennwort kann nicht gelesen werden");
    std::string clear(len - overhead, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                   box.data() + crypto_secretbox_NONCEBYTES,
                                   len - crypto_secretbox_NONCEBYTES, box.data(),
                                   k.key.data()) != 0)
        throw Error("Ein versiegeltes Kennwort passt nicht zur Schlüsseldatei"_cp1252);
    return clear;
}

void WipeSecret(std::string& text) {
    // The capacity, not the size, is wiped, since a longer earlier value may have left characters
    // behind the present end.
    sodium_memzero(text.data(), text.capacity());
    text.clear();
}

void KeepSecretsOutOfCoreDumps() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // A hard limit of 0 cannot be raised again without privileges, and child processes inherit it.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

} // namespace velquin
