#pragma once

#include "DataLayer.h"
#include "Failure.h"

#include <cstdint>
#include <string>
#include <vector>

// The Data folder the game sees through the mod manager: the files of every layer, a higher
// layer's file hiding a lower one's of the same path (ASCII case and '/' against '\' do not
// matter), each kept file naming the layer it comes from.
class CVirtualDataFolder {
public:
    // A file of the view.
    struct File {
        uint32_t layer; // its layer's place in Layers()
        uint32_t index; // its place in the layer's listing
    };

    // Lists every layer with the tree walk (TreeWalk.h), up to jobs of them side by side, and
    // merges them; layers go lowest first. A layer's folder that is a link is followed, links
    // below it are not. The meta.ini in a mod's root, the manager's own, is no file of the game's.
    // False, with failure naming the folder, when a folder of a layer cannot be listed: the view is
    // then empty, never part of what it should be. Memory that runs out throws std::bad_alloc,
    // which the run reports.
    bool Build(std::vector<DataLayer> layers, int jobs, Failure& failure);
    // Makes the view of layers whose files are listed already: listings[i] holds the paths of
    // layers[i] in byte order, as the walk lists them.
    void Merge(std::vector<DataLayer> layers, std::vector<std::vector<std::string>> listings);

    const std::vector<DataLayer>& Layers() const { return m_layers; }
    // Every file of the view, in byte order of the paths.
    const std::vector<File>& Files() const { return m_files; }
    // The *.nif files of the view (names without regard to case), in the same order.
    const std::vector<File>& Models() const { return m_models; }
    // The *.bsa and *.ba2 files directly in the view's root, in the same order.
    const std::vector<File>& Archives() const { return m_archives; }

    // The file's path relative to its layer, its folders joined with '/', as the layer spells it.
    const std::string& Path(File file) const { return m_paths[file.layer][file.index]; }
    const DataLayer& LayerOf(File file) const { return m_layers[file.layer]; }
    // Where the file is on this system.
    std::string FullPath(File file) const;

private:
    std::vector<DataLayer> m_layers;
    std::vector<std::vector<std::string>> m_paths; // each layer's listing, hidden files too
    std::vector<File> m_files;
    std::vector<File> m_models;
    std::vector<File> m_archives;
};
