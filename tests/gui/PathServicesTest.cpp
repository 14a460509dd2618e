#include "GuiTest.h"

#include "PathServices.h"
#include "Registry.h"

#include <QFile>

class PathServicesTest : public QObject {
    Q_OBJECT

private slots:
    // The game installed in a Wine prefix: its Windows path is found in the prefix's
    // system.reg and mapped into the prefix's C: drive.
    void gameDataFolderInsideTheWinePrefix() {
        QTemporaryDir prefix;
        QFile system(prefix.filePath(QStringLiteral("system.reg")));
        QVERIFY(system.open(QIODevice::WriteOnly));
        system.write("WINE REGISTRY Version 2\n\n"
                     "[Software\\\\Wow6432Node\\\\Bethesda Softworks\\\\Oblivion] 1700000000\n"
                     "\"Installed Path\"=\"C:\\\\Games\\\\Oblivion\\\\\"\n");
        system.close();
        const reg::RegistryFiles saved = reg::GetRegistryFiles();
        reg::SetRegistryFiles({"", QFile::encodeName(system.fileName()).toStdString()});
        const QString found = GetGameDataPath();
        reg::SetRegistryFiles(saved);
        QCOMPARE(found, prefix.filePath(QStringLiteral("drive_c/Games/Oblivion/Data")));
    }
};

VARNHOLD_GUI_TEST_MAIN(PathServicesTest)
#include "PathServicesTest.moc"
