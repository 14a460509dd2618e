/*
 * Drives BrowseForFolder through its modal picker and checks the returned flag, the bytes left in
 * the caller's buffer and what the picker showed. The call does not return while the picker is up,
 * so Browse arms a timer beforehand; it fires in the picker's event loop, fills a Seen and hands
 * the picker to the test's callback. The tests share one temporary folder, which initTestCase must
 * first fill and make the current directory.
 */
#include "BrowseForFolder.h"
#include "GuiTest.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>

namespace {

// The smallest size BrowseForFolder accepts here: 260 gets a picker, 259 is refused.
constexpr uint32_t kPathSize = 260;

// A result buffer filled with a mark, so that untouched and zero-filled bytes show.
template <size_t N> std::array<char, N> MarkedBuffer() {
    std::array<char, N> buffer;
    buffer.fill('#');
    return buffer;
}

// What the test saw of the picker.
struct Seen {
    // Set for any modal widget, so a refused call must leave it false; the fields below are filled
    // only from the picker itself.
    bool shown = false;
    QString folder;
    QString title;
    QWidget* owner = nullptr;
};

// Calls BrowseForFolder and, once the picker is up, inside with it. A picker left open is
// cancelled so that a fault shows as a wrong result instead of a hang.
bool Browse(Seen& seen, QWidget* owner, const char* initialFolder, char* buffer, uint32_t size,
            const std::function<void(QFileDialog*)>& inside) {
    // Lives only as long as this call: if BrowseForFolder refuses without running an event loop,
    // the timer is destroyed unfired and seen stays as it was.
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, [&seen, &inside] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        seen.shown = true;
        if (auto* picker = qobject_cast<QFileDialog*>(modal);
            picker != nullptr && picker->objectName() == QLatin1String("BrowseForFolderDialog")) {
            seen.folder = picker->directory().absolutePath();
            seen.title = picker->windowTitle();
            seen.owner = picker->parentWidget();
            inside(picker);
        }
        // Still visible when inside did not close it, or when another dialog came up; without the
        // reject, BrowseForFolder would not return.
        if (modal->isVisible()) {
            static_cast<QDialog*>(modal)->reject();
        }
    });
    answer.start(0);
    return BrowseForFolder(owner, initialFolder, buffer, size, "Select source directory.");
}

// QFileDialog::accept is a protected slot; this is what its OK button calls.
void Choose(QFileDialog* picker) {
    // The call by name is direct on the same thread, so the picker has already closed or stayed
    // open when this returns.
    QMetaObject::invokeMethod(picker, "accept");
}

QPushButton* OkButton(QFileDialog* picker) {
    return picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
}

} // namespace

class TestBrowseForFolder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusesSmallOrMissingBuffer();
    void opensAtInitialFolder_data();
    void opensAtInitialFolder();
    void longPathIsCut();
    void refusesLinksAndMissingFolders_data();
    void refusesLinksAndMissingFolders();

private:
    // Kept across all tests, so folders made by one are still there for the next.
    QTemporaryDir m_dir;
};

void TestBrowseForFolder::initTestCase() {
    QVERIFY(m_dir.isValid());
    QDir root(m_dir.path());
    QVERIFY(root.mkpath(QStringLiteral("given")));
    QVERIFY(root.mkpath(QStringLiteral("real")));
    // The relative target resolves from the link's own folder, so the link leads to the existing
    // "real".
    QVERIFY(QFile::link(QStringLiteral("real"), root.filePath(QStringLiteral("link"))));
    // A folder of the test's own, so that the current directory is known and plain.
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

void TestBrowseForFolder::refusesSmallOrMissingBuffer() {
    const QByteArray folder = QFile::encodeName(m_dir.path());
    auto small = MarkedBuffer<100>();
    Seen seen;
    QVERIFY(!Browse(seen, nullptr, folder.constData(), small.data(), small.size(), Choose));
    QVERIFY(!seen.shown);
    QVERIFY(std::all_of(small.begin(), small.end(), [](char c) { return c == '#'; }));

    auto justTooSmall = MarkedBuffer<kPathSize>();
    // The buffer does hold 260 bytes; only the size passed, 259, is too small.
    QVERIFY(!Browse(seen, nullptr, folder.constData(), justTooSmall.data(), kPathSize - 1, Choose));
    QVERIFY(!Browse(seen, nullptr, folder.constData(), nullptr, kPathSize, Choose));
    // One check covers both calls, since nothing sets shown back to false.
    QVERIFY(!seen.shown);
    QCOMPARE(justTooSmall[0], '#');
}

void TestBrowseForFolder::opensAtInitialFolder_data() {
    QTest::addColumn<bool>("null");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("expected");
    const QString folder = m_dir.filePath(QStringLiteral("given"));
    QTest::newRow("given folder") << false << folder << folder;
    // Encodes to an empty but non-null text, which keeps this case apart from the null pointer
    // below.
    QTest::newRow("empty: current directory") << false << QString() << QDir::currentPath();
    QTest::newRow("null: current directory") << true << QString() << QDir::currentPath();
}

void TestBrowseForFolder::opensAtInitialFolder() {
    QFETCH(bool, null);
    QFETCH(QString, initial);
    QFETCH(QString, expected);
    const QByteArray initialBytes = QFile::encodeName(initial);
    QWidget owner;
    owner.show();
    // 300 bytes, of which the call is told of 260; the last 40 catch a write past the size.
    auto buffer = MarkedBuffer<kPathSize + 40>();
    Seen seen;
    QVERIFY(Browse(seen, &owner, null ? nullptr : initialBytes.constData(), buffer.data(),
                   kPathSize, Choose));
    QVERIFY(seen.shown);
    QCOMPARE(seen.folder, expected);
    QCOMPARE(seen.title, QStringLiteral("Select source directory."));
    QCOMPARE(seen.owner, &owner);
    const QByteArray chosen = QFile::encodeName(expected);
    QCOMPARE(QByteArray(buffer.data()), chosen);
    // Zero-filled over the size given, and not a byte further.
    QVERIFY(std::all_of(buffer.begin() + chosen.size(), buffer.begin() + kPathSize,
                        [](char c) { return c == '\0'; }));
    QVERIFY(std::all_of(buffer.begin() + kPathSize, buffer.end(), [](char c) { return c == '#'; }));
}

void TestBrowseForFolder::longPathIsCut() {
    // 100 + 1 + 100 + 1 + 100 = 302 characters: too long for the buffer, while each folder name
    // stays short enough to create.
    const QString relative =
        QString(100, QLatin1Char('a')) + '/' + QString(100, 'b') + '/' + QString(100, 'c');
    QVERIFY(QDir(m_dir.path()).mkpath(relative));
    const QByteArray folder = QFile::encodeName(m_dir.filePath(relative));
    QVERIFY(folder.size() > qsizetype(kPathSize));
    auto buffer = MarkedBuffer<kPathSize>();
    Seen seen;
    QVERIFY(Browse(seen, nullptr, folder.constData(), buffer.data(), kPathSize, Choose));
    // The picker opened at the whole path; only the returned text is cut, to 259 bytes and a
    // terminating zero, and the call still succeeds.
    QCOMPARE(seen.folder, QFile::decodeName(folder));
    QCOMPARE(buffer[kPathSize - 1], '\0');
    QCOMPARE(QByteArray(buffer.data()), folder.left(kPathSize - 1));
}

void TestBrowseForFolder::refusesLinksAndMissingFolders_data() {
    QTest::addColumn<QString>("name");
    // The link's target exists, so a refusal here is due to the link itself.
    QTest::newRow("link to a folder") << "link";
    QTest::newRow("missing folder") << "missing";
}

void TestBrowseForFolder::refusesLinksAndMissingFolders() {
    QFETCH(QString, name);
    const QByteArray folder = QFile::encodeName(m_dir.path());
    auto buffer = MarkedBuffer<kPathSize>();
    Seen seen;
    bool okOff = false;
    bool stayedOpen = false;
    QVERIFY(!Browse(
        seen, nullptr, folder.constData(), buffer.data(), kPathSize, [&](QFileDialog* picker) {
            // The dialog decides on its OK button from the folder's listing, which it reads on
            // a thread of its own: typed before the listing is in, the name is not judged.
            QVERIFY(QTest::qWaitFor([picker] {
                auto* listing = picker->findChild<QFileSystemModel*>();
                return listing != nullptr &&
                       listing->rowCount(listing->index(picker->directory().absolutePath())) >= 2;
            }));
            QTest::keyClicks(picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), name);
            okOff = QTest::qWaitFor([picker] { return !OkButton(picker)->isEnabled(); });
            // Accepts directly, past the disabled button, to show that the picker itself refuses
            // the name too.
            Choose(picker);
            // Noted before reject, which hides the picker and makes Browse return false.
            stayedOpen = picker->isVisible();
            picker->reject();
        }));
    QVERIFY(seen.shown);
    QVERIFY(okOff);
    QVERIFY(stayedOpen);
    // Cancelled: nothing chosen, an empty text.
    QCOMPARE(buffer[0], '\0');
}

VARNHOLD_GUI_TEST_MAIN(TestBrowseForFolder)
#include "BrowseForFolderTest.moc"
