#pragma once

#include "PreTranslate.h"

#include <QLineEdit>
#include <QString>

#include <string>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

// A single-line edit for a file or folder path. It takes the first item dropped on it (a
// shortcut replaced by its target) when the item is of its kind, and reports Enter with the
// PathEntered signal instead of passing the key on.
class CPathEdit : public QLineEdit, public IPreTranslate {
    Q_OBJECT

public:
    // folders: the edit takes dropped folders, or shortcuts to them, instead of files.
    explicit CPathEdit(QWidget* parent = nullptr, bool folders = false)
        : QLineEdit(parent), m_bFolder(folders) {}
    // An edit of a folder path.
    static CPathEdit* ForFolders(QWidget* parent) { return new CPathEdit(parent, true); }

    bool PreTranslateMessage(QEvent* event) override;

    // Shows a path given as the system's bytes. Bytes() gives these very bytes back for as
    // long as the text is not changed, also when they are no UTF-8 and the text cannot carry
    // them (a saved folder of another encoding is then neither saved nor used altered).
    void SetBytes(const std::string& bytes);
    // The path as the system's bytes: those of SetBytes while the text is the one they showed
    // as, else the text in the system's encoding.
    std::string Bytes() const;

    // The target stored in a shortcut (a symbolic link or a desktop entry of type Link), or
    // an empty text when path is no shortcut.
    static QString ResolveShortcut(const QString& path);

    // Kind of path a drop may bring: false = files, true = folders.
    bool TakesFolders() const { return m_bFolder; }

signals:
    // Enter was pressed in the edit; emitted once the key's own handling has finished, with
    // the edit's control id.
    void PathEntered(int controlId);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_bFolder;
    std::string m_strBytes;
    QString m_strBytesText; // the text m_strBytes showed as
    bool m_bBytes = false;
};
