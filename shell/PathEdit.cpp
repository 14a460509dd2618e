#include "PathEdit.h"

#include "Shortcut.h"
#include "TextBytes.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace {

// Whether a drag or drop brings something the edit could take: the first item a local file.
bool OffersLocalFile(const QMimeData* mimeData) {
    if (mimeData == nullptr || !mimeData->hasUrls()) {
        return false;
    }
    const QList<QUrl> urls = mimeData->urls();
    return !urls.isEmpty() && urls.first().isLocalFile();
}

// The edit only reads the dropped path: the drop is a copy, else a link, never a move, which
// would let a file manager take the dragged item away. Ignored when the source offers neither.
bool TakeAsReading(QDropEvent* event, bool acceptDrops) {
    const Qt::DropActions offered = event->possibleActions();
    if (!acceptDrops || !OffersLocalFile(event->mimeData()) ||
        !(offered & (Qt::CopyAction | Qt::LinkAction))) {
        event->ignore();
        return false;
    }
    event->setDropAction(offered.testFlag(Qt::CopyAction) ? Qt::CopyAction : Qt::LinkAction);
    event->accept();
    return true;
}

} // namespace

bool CPathEdit::PreTranslateMessage(QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    if (IsStrayAltKey(event)) {
        return true;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        return false;
    }
    // Queued, as a posted message would be: the page acts after the key event has unwound.
    QMetaObject::invokeMethod(
        this, [this, id = property("controlId").toInt()] { emit PathEntered(id); },
        Qt::QueuedConnection);
    return true;
}

void CPathEdit::SetBytes(const std::string& bytes) {
    setText(NameText(bytes));
    m_strBytes = bytes;
    m_strBytesText = text();
    m_bBytes = true;
}

std::string CPathEdit::Bytes() const {
    if (m_bBytes && text() == m_strBytesText) {
        return m_strBytes;
    }
    return NameBytes(text());
}

QString CPathEdit::ResolveShortcut(const QString& path) {
    return NameText(platform::ResolveShortcut(NameBytes(path)));
}

void CPathEdit::dragEnterEvent(QDragEnterEvent* event) {
    TakeAsReading(event, acceptDrops());
}

void CPathEdit::dragMoveEvent(QDragMoveEvent* event) {
    TakeAsReading(event, acceptDrops());
}

void CPathEdit::dropEvent(QDropEvent* event) {
    if (!TakeAsReading(event, acceptDrops())) {
        return;
    }
    QString path = event->mimeData()->urls().first().toLocalFile();
    if (const QString target = ResolveShortcut(path); !target.isEmpty()) {
        path = target;
    }
    struct stat status {};
    if (::stat(NameBytes(path).c_str(), &status) != 0) {
        return;
    }
    if (S_ISDIR(status.st_mode) ? m_bFolder : (S_ISREG(status.st_mode) && !m_bFolder)) {
        setText(path);
    }
}
