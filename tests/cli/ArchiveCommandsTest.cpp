/*
 * Builds a small Data folder with one loose model, one BA2 archive of textures and one of models,
 * then runs check and extract over it in-process. The check comes first, because extract then adds
 * a loose model to the same folder.
 */
#include "Ba2Writer.h"
#include "CliFixture.h"
#include "DataTree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ArchiveCommandsTest = clifixture::CliTest;

// Fallout 4 keeps its textures in BA2 archives: check finds a texture that is only there, and
// extract takes a model out of one as it does out of a BSA.
TEST_F(ArchiveCommandsTest, CheckAndExtractTakeBa2ArchivesAsTheyTakeBsas) {
    datatree::WriteFile(P("Data/meshes/chair.nif"),
                        datatree::Gap() + datatree::Ref("Textures\\Set\\Chair_d.dds") +
                            datatree::Gap() + datatree::Ref("textures\\set\\gone.dds") +
                            datatree::Gap());
    ba2::File texture;
    texture.name = "Textures\\Set\\Chair_d.dds";
    texture.width = 4;
    texture.height = 4;
    texture.format = 71;
    texture.chunks = {{"8 bytes!", true}};
    WriteFile("Data/Fallout4 - Textures1.ba2", ba2::Write({texture}, {1, true}).Text());
    // The packed model refers to the archived texture too, so the check counts two paths found in
    // archives while the texture is stored once.
    const std::string packed =
        datatree::Gap() + datatree::Ref("textures\\set\\chair_d.dds") + datatree::Gap();
    WriteFile("Data/Fallout4 - Meshes.ba2",
              ba2::Write({{"Meshes\\Set\\Table.nif", packed, true}}, {8, false}).Text());

    EXPECT_EQ(Run({"check", P("Data")}), kExitFailed);
    EXPECT_EQ(Out(), "meshes/chair.nif\t1\ttextures\\set\\gone.dds\t\n");
    EXPECT_NE(Err().find("Missing: 1; found loose: 0; found in archives: 2;"), std::string::npos)
        << Err();

    // The folder meshes/set does not exist yet, so extract also has to create it.
    EXPECT_EQ(Run({"extract", P("Data/Fallout4 - Meshes.ba2"), "meshes/set/table.nif",
                   P("Data/meshes/set/table.nif")}),
              kExitOk);
    EXPECT_EQ(ReadFile("Data/meshes/set/table.nif"), packed);
    // The same command again, now that the target exists: it fails instead of replacing the file.
    EXPECT_EQ(Run({"extract", P("Data/Fallout4 - Meshes.ba2"), "meshes/set/table.nif",
                   P("Data/meshes/set/table.nif")}),
              kExitFailed);
    EXPECT_EQ(Err(), "varnhold-cli: " + P("Data/meshes/set/table.nif") +
                         ": exists already; it is not overwritten\n");
}

} // namespace
