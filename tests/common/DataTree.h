#pragma once

// A small Data folder for the texture check: loose models in nested folders, textures whose
// folders differ in case from the paths, an archive of textures, an archive of models, a
// damaged archive and an archive in a sub-folder, which the game does not load.

#include "BsaWriter.h"
#include "NifFixture.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace datatree {

using fixture::Ref;

// Bytes between references that no walk back runs over.
inline std::string Gap() {
    return fixture::Filler(6);
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// The model inside Meshes.bsa, as packed.
inline std::string ArchivedModel() {
    return Gap() + Ref("textures\\archived\\a.dds") + Gap() + Ref("textures\\inside_missing.dds") +
           Gap();
}

// Missing in it: Meshes/Clutter/Farm/Bucket.NIF 1 "textures\clutter\missing.dds",
// meshes/b.nif 1 "TEXTURES\NOWHERE.tga", Meshes.bsa:meshes\inside.nif 1
// "textures\inside_missing.dds". meshes/early.nif ends its scan early; meshes/x.nif (empty)
// and Broken.bsa cannot be read; Meshes.bsa:meshes\zero.nif is empty and has no paths.
inline void Build(const std::filesystem::path& data) {
    WriteFile(data / "Meshes/Clutter/Farm/Bucket.NIF",
              Gap() + Ref("Textures\\Clutter\\Bucket.dds") + Gap() +
                  Ref("textures\\clutter\\missing.dds") + Gap() + Ref("clutter\\rake.dds") + Gap() +
                  Ref("Textures\\Archived\\A.dds") + Gap());
    WriteFile(data / "meshes/b.nif",
              Gap() + Ref("textures\\both.dds") + Gap() + Ref("TEXTURES\\NOWHERE.tga") + Gap());
    // A length of 0 in front of an extension ends the walk there: the last path is never seen.
    WriteFile(data / "meshes/early.nif", Gap() + Ref("textures\\clutter\\bucket.dds") + Gap() +
                                             std::string(4, '\0') + ".dds" + Gap() +
                                             Ref("textures\\after.dds") + Gap());
    WriteFile(data / "meshes/x.nif", "");
    WriteFile(data / "TEXTURES/Clutter/bucket.DDS", "DDS bucket");
    WriteFile(data / "textures/both.dds", "DDS both");
    const bsa::Layout textures = bsa::Write(
        {
            {"textures\\archived\\a.dds", "DDS a", true},
            {"textures\\clutter\\rake.dds", "DDS rake", false},
            {"textures\\both.dds", "DDS both", true},
        },
        {kBsaFallout3, true, false});
    WriteFile(data / "Textures.bsa", textures.Text());
    const bsa::Layout meshes = bsa::Write(
        {
            {"meshes\\inside.nif", ArchivedModel(), true},
            {"meshes\\notes.txt", "not a model", false},
            {"meshes\\zero.nif", "", false},
        },
        {kBsaSkyrimSe, false, true});
    WriteFile(data / "Meshes.bsa", meshes.Text());
    WriteFile(data / "Broken.bsa", std::string("BSA\0", 4) + std::string(40, '\x7F'));
    const bsa::Layout deep =
        bsa::Write({{"meshes\\deep.nif", Ref("textures\\deep.dds") + Gap(), false}});
    WriteFile(data / "sub/Deep.bsa", deep.Text());
}

} // namespace datatree
