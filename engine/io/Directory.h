#pragma once

#include <dirent.h>
#include <string>

// An open folder for listing, closed with its owner.
class CDirectory {
public:
    // followLink false: a link in the last component is not followed, so it does not open.
    explicit CDirectory(const std::string& path, bool followLink = true);
    ~CDirectory();
    CDirectory(const CDirectory&) = delete;
    CDirectory& operator=(const CDirectory&) = delete;

    DIR* Get() const { return m_pDir; }
    // Why the folder could not be opened (the system's error number), 0 when it was.
    int Error() const { return m_error; }

private:
    DIR* m_pDir = nullptr;
    int m_error = 0;
};
