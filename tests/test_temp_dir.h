// A fresh folder for a test, removed with everything in it (even when a test made it read-only).
#pragma once

#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& prefix = "twofold") {
        std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        path = mkdtemp(name.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string str() const { return path.string(); }
    std::string save() const { return (path / "save.db").string(); }
};

// A small disk of its own, for a test that fills it: a tmpfs of `size` ("1m", "64k") mounted on a fresh folder,
// unmounted at the end. Mounting needs root (as in CI): mounted is false where it cannot be had.
struct SmallDisk : TempDir {
    bool mounted;
    explicit SmallDisk(const std::string& size)
        : TempDir("twofold-disk"), mounted(mount("tmpfs", str().c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0) {}
    ~SmallDisk() {
        if (mounted) umount2(str().c_str(), MNT_DETACH);
    }
};
