#pragma once

#include "FileStamp.h"
#include "Page.h"
#include "Question.h"
#include "Registry.h"
#include "RunControls.h"
#include "TextureRef.h"

#include <cstdint>
#include <string>
#include <vector>

class CPathEdit;
class CTextureListCtrl;
class QProgressBar;

struct RunReport;

// The "Single" tab: lists one model's texture paths and writes it with new ones. Row i of the
// texture list belongs to entry i of m_textures.
class CSinglePage : public CPage {
    Q_OBJECT

public:
    explicit CSinglePage(QWidget* parent = nullptr);

    bool Create(int templateId, QWidget* parent) override;
    // Reads "srcfile", "dstfile", "prfx" and "scpop" from the open settings key, listing the
    // saved source again when it can be opened. The caller owns the key.
    void LoadSettings(reg::HKEY key) override;
    bool OpensModels() const override { return true; }
    // Takes path as the source and the destination, and lists it.
    void OpenModel(const std::string& path) override;

    // Lists the source file into the table and the list; true when it succeeded. Does nothing
    // while a run of any page goes on.
    bool LoadTextureList();
    // Writes the destination file with the list's paths.
    void OnReplace();
    void OnBrowseSource();
    void OnBrowseDest();
    void OnPathEntered(int controlId);
    void OnPrefixChange();

private:
    friend struct PageAccess; // the window tests' view of the table and the notice

    void OnInitDialog();
    // Drops the table, the list's rows and what is known about the listed file.
    void ClearTextures();
    // After a Replace from source to destination that wrote over the listed file: the table's
    // offsets and lengths follow the paths just written. The edits may have changed meanwhile.
    void FollowWrittenSource(const std::string& source, const std::string& destination);
    void ShowProgress(const RunReport& report);

    // The listed file as it was when the table was taken from it, refreshed when a Replace
    // writes over it: a Replace refuses a source that no longer matches.
    FileStamp m_sourceStamp;
    // The source text's bytes at that listing: another text naming another file is refused.
    std::string m_strListedSource;
    // Length of each entry's path as the listed file holds it.
    std::vector<uint32_t> m_sourceLengths;
    QProgressBar* m_progress = nullptr;
    CTextureListCtrl* m_list = nullptr;
    CPathEdit* m_editSource = nullptr;
    CPathEdit* m_editDest = nullptr;
    CPathEdit* m_editPrefix = nullptr;
    // After a successful Replace ("scpop").
    CQuestion m_completion;
    CRunControls m_controls;
    // The texture references of the last listing, in file order.
    std::vector<TextureRef> m_textures;
};
