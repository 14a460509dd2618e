#pragma once

#include <memory>
#include <span>
#include <string_view>

class CArchive;
class CArchiveFile;
struct Failure;

// One kind of archive the engine reads: how its files begin and are named, and how it is opened.
struct ArchiveFormat {
    std::string_view name;      // as reasons name it: "BSA"
    std::string_view magic;     // the first bytes of every archive of the kind (16 at most)
    std::string_view extension; // of its files in a Data folder: ".bsa"
    // The archive in file, or null with the failure.
    std::unique_ptr<CArchive> (*open)(CArchiveFile file, Failure& failure);
};

// Every kind read, one row each. The table is alone in its file, so that a program (a test) may
// link a table of its own in its place.
std::span<const ArchiveFormat> ArchiveFormats();
