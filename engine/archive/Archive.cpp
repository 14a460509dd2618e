/*
 * Builds the common operations of archives on the virtual Count, NameOf and Unpack. Read checks
 * the index before Unpack sees it, and failures about a file carry its name in displayable form.
 */
#include "Archive.h"

#include "ShownName.h"

std::string CArchive::Name(size_t index) const {
    std::string name;
    NameOf(index, name);
    return name;
}

bool CArchive::Read(size_t index, CByteBuffer& data, Failure& failure) const {
    if (index >= Count()) {
        failure = m_file.Fail("no file " + std::to_string(index));
        return false;
    }
    return Unpack(index, data, failure);
}

// A linear walk that reuses one string for the names, so each lookup costs time in proportion to
// the archive's file count.
size_t CArchive::Find(std::string_view name) const {
    std::string stored;
    for (size_t i = 0; i < Count(); ++i) {
        NameOf(i, stored);
        if (SameGameName(stored, name)) {
            return i;
        }
    }
    return Count();
}

Failure CArchive::FileFailure(size_t index, const std::string& reason) const {
    return m_file.Fail(ShownName(Name(index)) + ": " + reason);
}

// The limit is tested on the 64-bit size, before the cast to 32 bits could cut a huge value down
// to a small one.
bool CArchive::Allocate(size_t index, uint64_t size, CByteBuffer& data, Failure& failure) const {
    if (size > kMaxUnpackedFileSize) {
        failure = FileFailure(index, "unpacks to " + std::to_string(size) +
                                         " bytes, more than a file of an archive holds");
        return false;
    }
    if (!data.Resize(static_cast<uint32_t>(size))) {
        failure = FileFailure(index, "the memory cannot hold the file");
        return false;
    }
    return true;
}
