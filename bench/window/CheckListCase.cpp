// The Check tab's list filled as a run fills it, a frame's rows at a time, against a plain
// tree view over the same rows: what sizing the columns to their content costs.
#include "WindowBench.h"

#include "CheckListModel.h"
#include "CheckListView.h"

#include <QCoreApplication>
#include <QTreeView>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 100;
constexpr size_t kRowsPerFrame = 2000;

// One frame's rows: every path of a model found loose and in an archive.
std::vector<CCheckListModel::Row> FrameRows(int frame) {
    std::vector<CCheckListModel::Row> rows(kRowsPerFrame);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].model.name = "meshes/clutter/farm/bucket" + std::to_string(frame) + ".nif";
        rows[i].texture.index = i % 7;
        rows[i].texture.ref.path = "textures\\clutter\\farm\\bucket" + std::to_string(i) + ".dds";
        rows[i].texture.status = TextureStatus::Loose;
        rows[i].texture.places = {"textures/clutter/farm/bucket.dds", "Textures.bsa"};
    }
    return rows;
}

// Fills a fresh model shown in view, serving the window after each frame as a run does.
void Fill(QTreeView& view) {
    CCheckListModel model;
    model.SetMissingOnly(false);
    view.setModel(&model);
    view.resize(380, 200);
    view.show();
    for (int frame = 0; frame < kFrames; ++frame) {
        model.Append(FrameRows(frame));
        QCoreApplication::processEvents();
    }
    view.setModel(nullptr);
}

} // namespace

bool CheckListCase(const BenchSetup& setup) {
    std::printf("%zu rows in %d frames\n", kRowsPerFrame * kFrames, kFrames);
    std::unique_ptr<QTreeView> plain;
    std::unique_ptr<CCheckListView> list;
    const BenchSide plainSide{"plain tree view", [&] { plain = std::make_unique<QTreeView>(); },
                              [&] { Fill(*plain); }};
    const BenchSide listSide{"Check list", [&] { list = std::make_unique<CCheckListView>(); },
                             [&] { Fill(*list); }};
    const double ratio = CompareSides("Check list filled", setup, plainSide, listSide);
    PrintTarget(true, ratio);
    return true;
}
