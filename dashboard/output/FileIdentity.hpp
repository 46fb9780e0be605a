#pragma once

#include <sys/types.h>

#include <string>

namespace qddash {

// The file a path leads to, so that two names of one file compare equal: a
// file that exists by its device and inode (symbolic links followed, hard
// links alike), a file still to be made by the absolute place it would be
// made at (its folder's links followed).
class FileIdentity {
public:
    explicit FileIdentity(const std::string& path);

    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }

    // A character device (/dev/null, a terminal): written in place and
    // never replaced, so that several outputs may share it.
    bool isCharacterDevice() const { return characterDevice_; }

private:
    bool exists_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool characterDevice_ = false;
    std::string place_;
};

} // namespace qddash
