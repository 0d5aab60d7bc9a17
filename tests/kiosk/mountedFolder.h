// A folder whose writes a test can make fail and work again, through a mount
// over it: a bind mount of the folder onto itself that is remounted
// read-only and back, or a small tmpfs that is filled up and emptied. Needs
// the right to mount (root); ready() is false, with why(), where that is
// missing. The mount goes with the object, before the folder itself.
#pragma once
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace kt {

class MountedFolder {
public:
    enum kind { readOnlySwitch, fullTmpfs };

    MountedFolder(const std::string& folder, kind how) : folder_(folder), how_(how) {
        const int r = how == readOnlySwitch
                          ? ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr)
                          : ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m");
        if (r != 0) {
            why_ = std::string("cannot mount over ") + folder + ": " + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~MountedFolder() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    MountedFolder(const MountedFolder&) = delete;
    MountedFolder& operator=(const MountedFolder&) = delete;

    bool ready() const { return mounted_; }
    const std::string& why() const { return why_; }
    const char* name() const { return how_ == readOnlySwitch ? "read-only" : "full"; }

    // Writes in the folder fail from now on (read-only, or no space left).
    bool block() {
        if (how_ == readOnlySwitch) return remount(MS_RDONLY);
        // Filled to the last block: a new file can still be made, but no
        // byte written into it.
        std::ofstream filler(folder_ + "/filler", std::ios::binary);
        const std::string chunk(4096, 'x');
        while (filler.write(chunk.data(), chunk.size())) {
        }
        filler.close();
        return std::filesystem::exists(folder_ + "/filler");
    }
    // Writes work again.
    bool unblock() {
        if (how_ == readOnlySwitch) return remount(0);
        std::error_code ec;
        return std::filesystem::remove(folder_ + "/filler", ec);
    }

private:
    bool remount(unsigned long flags) {
        return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | flags, nullptr) ==
               0;
    }

    std::string folder_;
    kind how_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace kt
