#pragma once

#include <dirent.h>
#include <string>

// An open folder for listing, closed with its owner. A folder that cannot be opened leaves the
// system's reason behind (FailureReason.h).
class CDirectory {
public:
    // followLink false: a link in the last component is not followed, so it does not open.
    explicit CDirectory(const std::string& path, bool followLink = true);
    ~CDirectory();
    CDirectory(const CDirectory&) = delete;
    CDirectory& operator=(const CDirectory&) = delete;

    DIR* Get() const { return m_pDir; }

private:
    DIR* m_pDir = nullptr;
};
