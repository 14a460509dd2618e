#include "PathEdit.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Desktop entries are small; anything larger is not one.
constexpr qint64 kMaxDesktopEntrySize = 64 * 1024;

// Whether a drag or drop brings something the edit could take: the first item a local file.
bool OffersLocalFile(const QMimeData* mimeData) {
    if (mimeData == nullptr || !mimeData->hasUrls()) {
        return false;
    }
    const QList<QUrl> urls = mimeData->urls();
    return !urls.isEmpty() && urls.first().isLocalFile();
}

// The folder part of a path, with its trailing slash: "" for a bare name.
QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}

// The stored target of a symbolic link, taken relative to the link's folder when it is
// relative; empty when path is no link.
QByteArray ReadSymbolicLink(const QByteArray& path) {
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        return {};
    }
    // Some file systems report no size for a link; no target is longer than PATH_MAX.
    QByteArray target(status.st_size > 0 ? status.st_size + 1 : PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
    if (length < 0 || length >= target.size()) {
        // Unreadable, or replaced by a longer link since lstat.
        return {};
    }
    target.truncate(length);
    if (target.isEmpty() || target.startsWith('/')) {
        return target;
    }
    return FolderOf(path) + target;
}

// The local file that a desktop entry of type Link points at through a file:// URL; empty
// for any other file.
QByteArray ReadDesktopLink(const QByteArray& path) {
    struct stat status {};
    if (!path.endsWith(".desktop") || ::stat(path.constData(), &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size > kMaxDesktopEntrySize) {
        return {};
    }
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    bool inMainGroup = false;
    QByteArray type;
    QByteArray url;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0) {
            continue;
        }
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "Type") {
            type = value;
        } else if (key == "URL") {
            url = value;
        }
    }
    if (type != "Link") {
        return {};
    }
    const QUrl target = QUrl::fromEncoded(url);
    if (!target.isValid() || target.scheme() != QLatin1String("file") || !target.isLocalFile()) {
        return {};
    }
    return QFile::encodeName(target.toLocalFile());
}

} // namespace

bool CPathEdit::PreTranslateMessage(QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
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

QString CPathEdit::ResolveShortcut(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    QByteArray target = ReadSymbolicLink(name);
    if (target.isEmpty()) {
        target = ReadDesktopLink(name);
    }
    return QFile::decodeName(target);
}

void CPathEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptDrops() && OffersLocalFile(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void CPathEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptDrops() && OffersLocalFile(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void CPathEdit::dropEvent(QDropEvent* event) {
    if (!acceptDrops() || !OffersLocalFile(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    QString path = event->mimeData()->urls().first().toLocalFile();
    if (const QString target = ResolveShortcut(path); !target.isEmpty()) {
        path = target;
    }
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return;
    }
    if (S_ISDIR(status.st_mode) ? m_bFolder : (S_ISREG(status.st_mode) && !m_bFolder)) {
        setText(path);
    }
}
