#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velquin {

// Passwords at rest: sealed with a secret key that lives in the key file
// (32 random bytes, mode 0600, made by the first seal). The sealed form is
// "sealed:v1:" followed by base64 of nonce and ciphertext.
inline constexpr std::string_view SealedPrefix = "sealed:v1:";

bool IsSealed(std::string_view value);
std::string SealSecret(std::string_view clear, const std::filesystem::path& keyFile);
// Raises Error when the key file is missing or does not open the value.
std::string UnsealSecret(std::string_view sealed, const std::filesystem::path& keyFile);

// Overwrites a clear password in place (its whole buffer) and empties it.
void WipeSecret(std::string& text);

// Wipes the text when the scope ends, however it ends.
class TWipeAtScopeEnd {
public:
    explicit TWipeAtScopeEnd(std::string& text) : text_(text) {}
    ~TWipeAtScopeEnd() { WipeSecret(text_); }
    TWipeAtScopeEnd(const TWipeAtScopeEnd&) = delete;
    TWipeAtScopeEnd& operator=(const TWipeAtScopeEnd&) = delete;

private:
    std::string& text_;
};

// No core dump and no ptrace by other processes of the user: a dump of a
// running Velquin would hold the clear passwords. Called first thing by both
// programs.
void KeepSecretsOutOfCoreDumps();

} // namespace velquin
