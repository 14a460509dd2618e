/*
 * Asks the user for a folder or a file and gives back the choice, with an empty result standing
 * for a cancelled dialog. PickFolderInto wraps PickFolder for a path edit, while PickFile sets up
 * and runs a Qt dialog itself.
 */
#include "PathPicker.h"

#include "BrowseForFolder.h"
#include "FileDialogFilter.h"
#include "PathEdit.h"
#include "TextBytes.h"

#include <QFileDialog>

#include <vector>

namespace {

// Room for the longest folder path the system takes.
constexpr uint32_t kFolderBufferSize = 4096;

} // namespace

bool PickFolderInto(QWidget* owner, CPathEdit& edit, const char* title) {
    const std::string folder = PickFolder(owner, edit.Bytes(), title);
    if (folder.empty()) {
        return false;
    }
    // SetBytes rather than setText, so that Bytes() returns a folder name that is not UTF-8
    // unaltered.
    edit.SetBytes(folder);
    return true;
}

std::string PickFolder(QWidget* owner, const std::string& start, const char* title) {
    // The buffer starts zero-filled, and the result is its text up to the first zero byte.
    std::vector<char> folder(kFolderBufferSize);
    if (!BrowseForFolder(owner, start.c_str(), folder.data(), kFolderBufferSize, title)) {
        return {};
    }
    return folder.data();
}

QString PickFile(QWidget* owner, const char* objectName, FileDialogMode mode, const char* filter,
                 const QString& startFile, const QString& startFolder) {
    QFileDialog dialog(owner);
    dialog.setObjectName(WordsText(objectName));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode == FileDialogMode::Save ? QFileDialog::AcceptSave
                                                      : QFileDialog::AcceptOpen);
    // AnyFile accepts a typed name that does not exist yet, in both modes.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(FileDialogFilters(filter));
    // A start file wins over a start folder, which is then not looked at.
    if (!startFile.isEmpty()) {
        dialog.selectFile(startFile);
    } else if (!startFolder.isEmpty()) {
        dialog.setDirectory(startFolder);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles().value(0);
}
