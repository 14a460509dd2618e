/*
 * Lists the archive kinds; the BSA magic needs its explicit length to keep the zero byte.
 */
#include "ArchiveFormats.h"

#include "Ba2Archive.h"
#include "BsaArchive.h"

std::span<const ArchiveFormat> ArchiveFormats() {
    static const ArchiveFormat kFormats[] = {
        {"BSA", std::string_view("BSA\0", 4), ".bsa", &CBsaArchive::Open},
        {"BA2", "BTDX", ".ba2", &CBa2Archive::Open},
    };
    return kFormats;
}
