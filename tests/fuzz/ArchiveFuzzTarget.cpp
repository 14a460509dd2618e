// Arbitrary bytes as an archive: opened as the kind its first bytes show (BSA or BA2), listed
// and every file read. Whatever the bytes, the reader either lists names and reads data that
// lie inside the archive or fails with a reason that names the archive (and the file); the
// sanitizers see any read outside.
#include "BsaArchive.h"
#include "FuzzScratch.h"
#include "OpenArchive.h"
#include "ShownName.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Scratch().File("input.bsa");
    WriteFile(path, data, size);
    Failure failure;
    const std::unique_ptr<CArchive> archive = OpenArchive(path, failure);
    if (archive == nullptr) {
        Check(failure.path == path && !failure.reason.empty(),
              "a failed open does not name the archive and the reason");
        return 0;
    }
    if (const auto* bsa = dynamic_cast<const CBsaArchive*>(archive.get())) {
        Check(bsa->Version() >= kBsaOblivion && bsa->Version() <= kBsaSkyrimSe,
              "an archive of a version that is not read was opened");
    }
    Check(archive->Count() <= size / 16, "more files listed than records fit");
    CByteBuffer bytes(4096);
    std::string name;
    for (size_t i = 0; i < archive->Count(); ++i) {
        archive->NameOf(i, name);
        Check(!name.empty(), "a listed name is empty");
        const auto* bsa = dynamic_cast<const CBsaArchive*>(archive.get());
        if (bsa != nullptr) {
            const BsaRecord record = bsa->Record(i);
            Check(name.find('\\') != std::string::npos, "a listed name has no folder");
            Check(static_cast<uint64_t>(record.offset) + record.size <= size ||
                      !archive->Read(i, bytes, failure),
                  "a file whose data lies outside the archive was read");
        }
        uint64_t unpacked = 0;
        const bool sized = archive->UnpackedSize(i, unpacked, failure);
        if (archive->Read(i, bytes, failure)) {
            Check(sized && bytes.GetLength() == unpacked, "a file read other than its size");
            Check(bytes.GetLength() <= kMaxUnpackedFileSize, "a file unpacked past the limit");
            Check(bsa == nullptr || bsa->Record(i).compressed ||
                      bytes.GetLength() <= bsa->Record(i).size,
                  "a plain file read more bytes than it stores");
        } else {
            Check(failure.path == path && failure.reason.rfind(ShownName(name) + ": ", 0) == 0,
                  "a failed read does not name the archive and the file");
        }
    }
    return 0;
}
