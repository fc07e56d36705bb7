/*
 * Finds the configuration folder and creates missing parent folders for files. The lookup runs
 * anew on each call, so a changed override or environment takes effect at once.
 */
#include "app/core/ConfigDir.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velquin {

namespace {

std::filesystem::path& Override() {
    static std::filesystem::path dir;
    return dir;
}

// A variable that is set but empty counts as unset, so the next candidate is tried.
std::filesystem::path FromEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::filesystem::path(v) : std::filesystem::path();
}

} // namespace

void SetConfigDirectory(std::filesystem::path dir) {
    Override() = std::move(dir);
}

std::filesystem::path ConfigDirectory() {
    if (!Override().empty()) return Override();
    if (auto home = FromEnv("VELQUIN_HOME"); !home.empty()) return home;
    if (auto xdg = FromEnv("XDG_CONFIG_HOME"); !xdg.empty()) return xdg / "velquin";
    std::filesystem::path home = FromEnv("HOME");
    if (home.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    return home / ".config" / "velquin";
}

void EnsureParentDirectory(const std::filesystem::path& file) {
    // A bare file name has no parent. Otherwise the recursion climbs to the first existing folder,
    // then creates the missing ones from the top down.
    std::filesystem::path dir = file.parent_path();
    if (dir.empty()) return;
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return;
    // Parents that must be made too get the same private mode.
    EnsureParentDirectory(dir);
    ::mkdir(dir.c_str(), 0700);
}

} // namespace velquin
