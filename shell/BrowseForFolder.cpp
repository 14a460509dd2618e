#include "BrowseForFolder.h"

#include "TextBytes.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// The smallest result buffer a caller may pass, that of a full Windows path.
constexpr uint32_t kMinBufferSize = 260;
// How much of the caller's initial folder is used.
constexpr size_t kMaxInitialFolder = 518;

// A symbolic link to a folder is the counterpart of a shell shortcut, which the picker
// does not return.
bool IsAcceptableFolder(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// The folder picker: lists no symbolic links, so that its own OK button stays off while the
// selection is no folder it lists, and refuses to accept an unacceptable one however it was
// chosen.
class CFolderPicker : public QFileDialog {
public:
    CFolderPicker(QWidget* owner, const QString& title) : QFileDialog(owner, title) {
        setObjectName(QStringLiteral("BrowseForFolderDialog"));
        setWindowModality(Qt::WindowModal);
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::ShowDirsOnly);
        setFileMode(QFileDialog::Directory);
        setFilter(filter() | QDir::NoSymLinks);
    }

protected:
    void accept() override {
        if (IsAcceptableFolder(selectedFiles().value(0))) {
            QFileDialog::accept();
        }
    }
};

} // namespace

bool BrowseForFolder(QWidget* owner, const char* initialFolder, char* buffer, uint32_t size,
                     const char* title) {
    if (buffer == nullptr || size < kMinBufferSize) {
        return false;
    }
    buffer[0] = '\0';
    const QString initial =
        initialFolder != nullptr && initialFolder[0] != '\0'
            ? NameText(std::string_view(initialFolder, strnlen(initialFolder, kMaxInitialFolder)))
            : QDir::currentPath();

    CFolderPicker picker(owner, WordsText(title != nullptr ? title : ""));
    picker.setDirectory(initial);
    if (picker.exec() != QDialog::Accepted) {
        return false;
    }
    const std::string path = NameBytes(picker.selectedFiles().value(0));
    std::memset(buffer, 0, size);
    std::memcpy(buffer, path.data(),
                std::min(static_cast<size_t>(path.size()), static_cast<size_t>(size - 1)));
    return true;
}
