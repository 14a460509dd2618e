#include "FixInto.h"

#include "ArchiveExtract.h"
#include "ByteOrder.h"
#include "FileIo.h"
#include "FileProgress.h"
#include "Log.h"
#include "OpenArchive.h"
#include "Paths.h"
#include "Rebuild.h"
#include "ShownName.h"
#include "TableSource.h"
#include "TextureCheck.h"
#include "TextureScanner.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/uio.h>

namespace {

// A model with proposals, as the check read it.
struct FixPlan {
    CheckedModel model;
    std::vector<TextureRef> table; // the new paths at the checked offsets, in file order
    std::vector<std::string> old;  // the checked paths, entry by entry
};

class CPlanCollector : public ICheckObserver {
public:
    explicit CPlanCollector(FixSummary& summary) : m_summary(summary) {}

    void OnModel(int32_t, int32_t, const CheckedModel& model,
                 const std::vector<CheckedTexture>& textures) override {
        FixPlan plan;
        std::vector<const CheckedTexture*> fixes;
        for (const CheckedTexture& texture : textures) {
            const bool lost = texture.status == TextureStatus::Missing ||
                              texture.status == TextureStatus::Prefixed;
            if (lost && texture.fix.path.empty()) {
                ++m_summary.unfixed;
            } else if (lost) {
                fixes.push_back(&texture);
            }
        }
        if (fixes.empty()) {
            return;
        }
        // The wide scan's paths are numbered after the strict scan's: the table goes by offset.
        std::sort(fixes.begin(), fixes.end(), [](const CheckedTexture* a, const CheckedTexture* b) {
            return a->ref.offset < b->ref.offset;
        });
        plan.model = model;
        for (const CheckedTexture* texture : fixes) {
            plan.table.push_back({texture->fix.path, texture->ref.offset, texture->ref.block});
            plan.old.push_back(texture->ref.path);
        }
        plans.push_back(std::move(plan));
    }

    std::vector<FixPlan> plans;

private:
    FixSummary& m_summary;
};

class CFixWriter {
public:
    CFixWriter(const std::string& outDir, const FixOptions& options, FixSummary& summary)
        : m_outDir(outDir), m_options(options), m_summary(summary) {}

    // Writes one model's fixes, or logs why it is left out.
    void Write(const FixPlan& plan);

private:
    bool Read(const CheckedModel& model, CByteBuffer& buffer, Failure& failure);
    const CArchive* Archive(const std::string& name, Failure& failure);
    // Whether every entry's old path still lies at its offset.
    static bool Unchanged(const CByteBuffer& buffer, const FixPlan& plan);
    bool MakeParents(const std::string& path, Failure& failure) const;

    const std::string& m_outDir;
    const FixOptions& m_options;
    FixSummary& m_summary;
    // Each archive opened once (by its file's path), with its names as stored.
    struct OpenedArchive {
        std::unique_ptr<CArchive> archive;
        std::map<std::string, size_t> files;
    };
    std::map<std::string, OpenedArchive> m_archives;
};

const CArchive* CFixWriter::Archive(const std::string& name, Failure& failure) {
    auto found = m_archives.find(name);
    if (found == m_archives.end()) {
        OpenedArchive opened;
        opened.archive = OpenArchive(name, failure);
        if (opened.archive != nullptr) {
            for (size_t i = 0; i < opened.archive->Count(); ++i) {
                opened.files.emplace(opened.archive->Name(i), i);
            }
        }
        found = m_archives.emplace(name, std::move(opened)).first;
    }
    return found->second.archive.get();
}

bool CFixWriter::Read(const CheckedModel& model, CByteBuffer& buffer, Failure& failure) {
    if (model.archive.empty()) {
        return ReadWholeFile(model.path, buffer, failure);
    }
    const CArchive* archive = Archive(model.path, failure);
    if (archive == nullptr) {
        return false;
    }
    const auto& files = m_archives[model.path].files;
    const auto file = files.find(model.archivedAs);
    if (file == files.end()) {
        failure = Failure::Because(model.name, "no longer in its archive", Failure::Step::Open);
        return false;
    }
    return archive->Read(file->second, buffer, failure);
}

bool CFixWriter::Unchanged(const CByteBuffer& buffer, const FixPlan& plan) {
    std::string path;
    for (size_t i = 0; i < plan.table.size(); ++i) {
        CByteCursor field({buffer.GetData(), buffer.GetLength()}, plan.table[i].offset);
        uint32_t length = 0;
        if (!field.U32(length) || length != plan.old[i].size() ||
            !ReadTexturePath(plan.table[i].offset, static_cast<int32_t>(length), buffer, path) ||
            path != plan.old[i]) {
            return false;
        }
    }
    return true;
}

bool CFixWriter::MakeParents(const std::string& path, Failure& failure) const {
    std::error_code error;
    const std::string parent = ParentFolder(path);
    std::filesystem::create_directories(parent, error);
    if (error) {
        failure = Failure::System(parent, error.value(), Failure::Step::Create);
        return false;
    }
    return true;
}

void CFixWriter::Write(const FixPlan& plan) {
    const CheckedModel& model = plan.model;
    const std::string destination = model.archive.empty() ? JoinPath(m_outDir, model.name)
                                                          : LoosePathOf(m_outDir, model.archivedAs);
    LogPrintf("%s\n", ShownName(model.name).c_str());
    if (destination.empty()) {
        LogPrintf("Model left out: its name in the archive leads outside the folder.\n");
        ++m_summary.refused;
        return;
    }
    CByteBuffer input(4096);
    Failure failure;
    if (!Read(model, input, failure)) {
        LogPrintf("Model could not be read again: %s\n", ShownName(failure.Text()).c_str());
        ++m_summary.refused;
        return;
    }
    if (!Unchanged(input, plan)) {
        LogPrintf("Model left out: it changed since the check read it.\n");
        ++m_summary.refused;
        return;
    }
    const CFileProgress progress(nullptr);
    CTableSource source(input, plan.table, progress);
    CByteBuffer references(4096);
    std::vector<RewritePiece> pieces;
    const RebuildResult rebuilt = RebuildPieces(input, source, references, pieces);
    if (rebuilt.end != RebuildEnd::Complete) {
        LogRebuildFailure(model.name, rebuilt);
        ++m_summary.refused;
        return;
    }
    if (!m_options.dryRun) {
        const std::vector<iovec> vectors = PieceVectors(pieces, input, references);
        if (!MakeParents(destination, failure) ||
            !WriteWholeFile(destination, vectors.data(), vectors.size(), failure)) {
            LogFileFailure(failure);
            ++m_summary.refused;
            return;
        }
    }
    ++m_summary.models;
    m_summary.fixed += plan.table.size();
}

} // namespace

bool FolderInside(const std::string& folder, const std::string& dataDir) {
    std::error_code error;
    const std::filesystem::path inner = std::filesystem::weakly_canonical(folder, error);
    const std::filesystem::path outer = std::filesystem::weakly_canonical(dataDir, error);
    if (error) {
        return false;
    }
    auto at = inner.begin();
    for (auto part = outer.begin(); part != outer.end(); ++part, ++at) {
        if (part->empty()) {
            continue;
        }
        if (at == inner.end() || *at != *part) {
            return false;
        }
    }
    return true;
}

RunResult RunFixInto(const std::string& dataDir, const std::string& outDir,
                     const FixOptions& options, IProgressSink* progress, CheckSummary& check,
                     FixSummary& summary, Failure* failure) {
    CPlanCollector plans(summary);
    const RunResult checked =
        RunTextureCheck(dataDir, options.check, progress, &plans, check, failure);
    if (checked != RunDone) {
        return checked;
    }
    if (!options.dryRun) {
        std::error_code error;
        std::filesystem::create_directories(outDir, error);
        if (error || !IsDirectory(outDir)) {
            const Failure made =
                Failure::System(outDir, error ? error.value() : ENOTDIR, Failure::Step::Create);
            LogPrintf("Destination directory \"%s\" could not be created!\n",
                      ShownName(outDir).c_str());
            if (failure != nullptr) {
                *failure = made;
            }
            return RunFailed;
        }
    }
    CFixWriter writer(outDir, options, summary);
    for (const FixPlan& plan : plans.plans) {
        writer.Write(plan);
    }
    LogPrintf("Models %s: %zu; paths fixed: %zu; paths left without a proposal: %zu; models "
              "left out: %zu.\n",
              options.dryRun ? "to write" : "written", summary.models, summary.fixed,
              summary.unfixed, summary.refused);
    return RunDone;
}
