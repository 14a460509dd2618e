#include "BrowseForFolder.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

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

// The folder picker: keeps its OK button off while the selection is no acceptable folder,
// and refuses to accept one however it was chosen.
class CFolderPicker : public QFileDialog {
public:
    CFolderPicker(QWidget* owner, const QString& title) : QFileDialog(owner, title) {
        setObjectName(QStringLiteral("BrowseForFolderDialog"));
        setWindowModality(Qt::WindowModal);
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::ShowDirsOnly);
        setFileMode(QFileDialog::Directory);
        // The dialog sets its OK button itself when the selection or the typed name changes;
        // queued, the check comes after it and sees the selection it settled on.
        connect(this, &QFileDialog::currentChanged, this, &CFolderPicker::UpdateOkButton,
                Qt::QueuedConnection);
        connect(this, &QFileDialog::directoryEntered, this, &CFolderPicker::UpdateOkButton,
                Qt::QueuedConnection);
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            connect(name, &QLineEdit::textChanged, this, &CFolderPicker::UpdateOkButton,
                    Qt::QueuedConnection);
        }
    }

protected:
    void accept() override {
        if (IsAcceptableFolder(selectedFiles().value(0))) {
            QFileDialog::accept();
        }
    }

private:
    void UpdateOkButton() {
        if (IsAcceptableFolder(selectedFiles().value(0))) {
            return;
        }
        if (auto* buttons = findChild<QDialogButtonBox*>()) {
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Open)) {
                ok->setEnabled(false);
            }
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
            ? QFile::decodeName(QByteArray(
                  initialFolder, static_cast<qsizetype>(strnlen(initialFolder, kMaxInitialFolder))))
            : QDir::currentPath();

    CFolderPicker picker(owner, QString::fromLocal8Bit(title != nullptr ? title : ""));
    picker.setDirectory(initial);
    if (picker.exec() != QDialog::Accepted) {
        return false;
    }
    const QByteArray path = QFile::encodeName(picker.selectedFiles().value(0));
    std::memset(buffer, 0, size);
    std::memcpy(buffer, path.constData(),
                std::min(static_cast<size_t>(path.size()), static_cast<size_t>(size - 1)));
    return true;
}
