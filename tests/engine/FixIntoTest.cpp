/*
 * Runs a check and fix over a small Data folder with an output path that cannot be created.
 */
#include "FixInto.h"

#include "DataTree.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using fixture::CLogRecorder;
using fixture::CTempFolder;

namespace {

// An OUT that cannot be created fails the run, saying why; nothing is written.
TEST(FixIntoTest, AFolderThatCannotBeCreatedFailsTheRun) {
    const CTempFolder folder;
    const std::string data = folder.File("Data");
    // The .dds twin gives this model a fix, so the run has something to write.
    datatree::WriteFile(data + "/meshes/a.nif",
                        fixture::Filler(6) + fixture::Ref("textures\\twin.tga"));
    datatree::WriteFile(data + "/textures/twin.dds", "DDS");
    // A regular file stands where the parent folder of Out would be, so creating file/Out must
    // fail.
    datatree::WriteFile(folder.File("file"), "not a folder");
    const CLogRecorder log;
    CheckSummary check;
    FixSummary summary;
    Failure failure;
    EXPECT_EQ(
        RunFixInto(data, folder.File("file/Out"), FixOptions(), nullptr, check, summary, &failure),
        RunFailed);
    EXPECT_EQ(failure.path, folder.File("file/Out"));
    EXPECT_NE(failure.error, 0);
    EXPECT_EQ(summary.models, 0u);
}

} // namespace
