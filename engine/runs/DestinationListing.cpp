/*
 * Reads a folder whole at the first question about it and answers later ones from memory, all
 * under one lock, so threads asking at once never list it twice.
 */
#include "DestinationListing.h"

#include "FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

bool CDestinationListing::Has(const std::string& folder, const std::string& entry,
                              bool& folderExists) {
    const std::lock_guard lock(m_mutex);
    auto listed = m_folders.find(folder);
    if (listed == m_folders.end()) {
        Entries entries;
        const int fd = ::openat(m_destination, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            PrepareFolderForWrites(fd);
            // From here the stream owns fd and closedir closes it.
            if (DIR* dir = ::fdopendir(fd)) {
                entries.exists = true;
                while (const dirent* found = ::readdir(dir)) {
                    entries.names.insert(found->d_name);
                }
                ::closedir(dir);
            } else {
                ::close(fd);
            }
        }
        // A folder that did not open is kept too, absent and without names, so it is not tried
        // again.
        listed = m_folders.emplace(folder, std::move(entries)).first;
    }
    folderExists = listed->second.exists;
    return listed->second.names.count(entry) != 0;
}
