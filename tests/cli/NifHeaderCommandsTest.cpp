/*
 * Checks that the list and batch commands agree with the tables in a model's header, both when
 * they report where a path lies and when they rewrite one. Each test builds models in memory,
 * writes them to the fixture's folder, runs the command line on them and compares the exit status
 * and the output. Expected offsets are computed from the size of the built header, so they follow
 * the model when it changes.
 */
#include "CliFixture.h"
#include "CommandIo.h"
#include "NifHeaderFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

using fixture::Filler;
using fixture::Le32;
using fixture::Ref;
using niffixture::Model;

namespace {

// A Fallout 3 model with a path in the string table and one in block 1.
Model Scene() {
    Model model;
    model.strings = {"Scene Root", "textures\\sky.dds"};
    model.blocks = {Filler(8), Filler(2) + Ref("textures\\rock.dds") + Filler(3)};
    return model;
}

class NifHeaderCommandsTest : public clifixture::CliTest {};

TEST_F(NifHeaderCommandsTest, ListJsonNamesTheBlockWhereTheHeaderHasTables) {
    WriteFile("fallout.nif", niffixture::File(Scene()));
    Model oblivion = Scene();
    oblivion.version = niffixture::kOblivion;
    WriteFile("oblivion.nif", niffixture::File(oblivion));
    const std::string header = niffixture::Header(Scene());
    // An offset points at the 4-byte length before a path, not at its text. The 16 characters of
    // textures\sky.dds make an entry of 20 bytes, and 4 more bytes of header come after it.
    const size_t sky = header.size() - 4 - 20;

    EXPECT_EQ(Run({"list", "--json", P("fallout.nif")}), kExitOk);
    // The second path lies 10 bytes past the header: the 8 bytes of block 0, then the 2 filler
    // bytes that open block 1.
    EXPECT_EQ(Out(), "{\"index\":0,\"offset\":" + std::to_string(sky) +
                         ",\"path\":\"textures\\\\sky.dds\",\"block\":\"header\"}\n"
                         "{\"index\":1,\"offset\":" +
                         std::to_string(header.size() + 10) +
                         ",\"path\":\"textures\\\\rock.dds\",\"block\":1}\n");
    EXPECT_EQ(Run({"list", "--json", P("oblivion.nif")}), kExitOk);
    EXPECT_EQ(Out().find("block"), std::string::npos) << Out();
}

TEST_F(NifHeaderCommandsTest, BatchKeepsTablesTrueAndStopsAtARefusedFile) {
    Model straddling;
    // The length 17 spans the boundary: 10 characters end the first block and the other 7 begin
    // the second.
    straddling.blocks = {Filler(6) + Le32(17) + "textures\\r", "ock.dds" + Filler(4)};
    fs::create_directory(P("src"));
    WriteFile("src/a.nif", niffixture::File(Scene()));
    WriteFile("src/b.nif", niffixture::File(straddling));
    const std::string offset = std::to_string(niffixture::Header(straddling).size() + 6);
    for (const char* jobs : {"-j1", "-j4"}) {
        SCOPED_TRACE(jobs);
        // Each job count starts from an empty destination, so the check that b.nif is absent
        // cannot be met or broken by the round before.
        fs::remove_all(P("dst"));
        fs::create_directory(P("dst"));
        EXPECT_EQ(Run({"batch", P("src"), P("dst"), jobs, "--beginning", "textures\\", "tex\\"}),
                  kExitFailed);
        EXPECT_EQ(Out(), "a.nif\n  textures\\sky.dds => tex\\sky.dds\n"
                         "  textures\\rock.dds => tex\\rock.dds\n"
                         "b.nifFatal error: the header of \"" +
                             P("src/b.nif") + "\" cannot be kept valid!\n");
        EXPECT_EQ(Err(),
                  "varnhold-cli: " + P("src/b.nif") + ": the texture path at offset " + offset +
                      " does not lie wholly inside one block or the header's string table\n");
        // Each replacement shortens its path by 5 bytes, one in the string table and one in block
        // 1, so the sizes in the header have to change with them.
        EXPECT_EQ(niffixture::Inconsistency(ReadFile("dst/a.nif")), "");
        EXPECT_FALSE(fs::exists(P("dst/b.nif")));
    }
}

} // namespace
