/*
 * Picks the reader for an archive by comparing the file's first bytes with the magic of each row
 * of ArchiveFormats, then hands the open file to that row's open function. The extension does not
 * overrule a magic that matches: it words the error and stands in when the file is too short to
 * show its kind.
 */
#include "OpenArchive.h"

#include "ArchiveFile.h"
#include "ArchiveFormats.h"
#include "AsciiCase.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

const ArchiveFormat* FormatNamedBy(std::string_view name) {
    for (const ArchiveFormat& format : ArchiveFormats()) {
        if (name.size() >= format.extension.size() &&
            EqualsIgnoringAsciiCase(name.substr(name.size() - format.extension.size()),
                                    format.extension)) {
            return &format;
        }
    }
    return nullptr;
}

// "not a BSA archive" for a file named as one, else "not a BSA or BA2 archive".
std::string NotAnArchive(const ArchiveFormat* named) {
    if (named != nullptr) {
        return "not a " + std::string(named->name) + " archive";
    }
    std::string kinds;
    const std::span<const ArchiveFormat> formats = ArchiveFormats();
    for (size_t i = 0; i < formats.size(); ++i) {
        // Three kinds would read "A, B or C", two "A or B".
        kinds += i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ";
        kinds += formats[i].name;
    }
    return "not a " + kinds + " archive";
}

} // namespace

std::unique_ptr<CArchive> OpenArchive(const std::string& path, Failure& failure) {
    CArchiveFile file;
    if (!file.Open(path, failure)) {
        return nullptr;
    }
    const ArchiveFormat* named = FormatNamedBy(path);
    uint8_t first[16];
    // Capped at the file's size, so a file under 16 bytes, even an empty one, is not read past its
    // end.
    const size_t shown = static_cast<size_t>(std::min<uint64_t>(file.Size(), sizeof first));
    if (!file.ReadAt(0, first, shown)) {
        failure = file.ReadFailure("header");
        return nullptr;
    }
    const std::string_view start(reinterpret_cast<const char*>(first), shown);
    const ArchiveFormat* format = nullptr;
    for (const ArchiveFormat& row : ArchiveFormats()) {
        if (start.starts_with(row.magic)) {
            format = &row;
            break;
        }
    }
    // A file too short to show its kind is left to the reader of the kind its name gives,
    // which says what is wrong with it.
    if (format == nullptr && named != nullptr && shown < named->magic.size()) {
        // Only for a file shorter than the magic itself; a longer one with the wrong bytes is
        // refused below.
        format = named;
    }
    if (format == nullptr) {
        failure = file.Fail(NotAnArchive(named));
        return nullptr;
    }
    try {
        return format->open(std::move(file), failure);
    } catch (const std::bad_alloc&) {
        // Built from path because file may already have been moved from.
        failure = Failure::Because(path, "the memory cannot hold the archive's tables");
        return nullptr;
    }
}

bool IsArchiveName(std::string_view name) {
    return FormatNamedBy(name) != nullptr;
}
