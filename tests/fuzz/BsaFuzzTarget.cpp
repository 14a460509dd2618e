// Arbitrary bytes as an archive: opened, listed and every file read. Whatever the bytes, the
// reader either lists names and reads data that lie inside the archive or fails with a reason
// that names the archive (and the file); the sanitizers see any read outside.
#include "BsaArchive.h"
#include "FuzzScratch.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Scratch().File("input.bsa");
    WriteFile(path, data, size);
    CBsaArchive archive;
    std::string error;
    if (!archive.Open(path, error)) {
        Check(error.rfind(path + ": ", 0) == 0, "a failed open does not name the archive");
        return 0;
    }
    Check(archive.Version() >= kBsaOblivion && archive.Version() <= kBsaSkyrimSe,
          "an archive of a version that is not read was opened");
    Check(archive.Files().size() <= size / 16, "more files listed than records fit");
    CByteBuffer bytes(4096);
    for (size_t i = 0; i < archive.Files().size(); ++i) {
        const BsaFile& file = archive.Files()[i];
        Check(file.name.find('\\') != std::string::npos, "a listed name has no folder");
        Check(static_cast<uint64_t>(file.offset) + file.size <= size ||
                  !archive.Read(i, bytes, error),
              "a file whose data lies outside the archive was read");
        if (archive.Read(i, bytes, error)) {
            Check(bytes.GetLength() <= kMaxBsaUnpackedSize, "a file unpacked past the limit");
            Check(file.compressed || bytes.GetLength() <= file.size,
                  "a plain file read more bytes than it stores");
        } else {
            Check(error.rfind(path + ": " + file.name + ": ", 0) == 0,
                  "a failed read does not name the archive and the file");
        }
    }
    return 0;
}
