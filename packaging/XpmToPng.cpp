// Writes the program's own icon (res/AppIcon.xpm.h) as a PNG file for the desktop's icon
// theme, so that the installed icon is always the one the window shows.
//
//   varnhold_xpm_png SIZE OUTPUT.png      SIZE is 32 or 16

#include "AppIcon.xpm.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    const std::string size = argc == 3 ? argv[1] : "";
    if (size != "32" && size != "16") {
        std::fputs("usage: varnhold_xpm_png 32|16 OUTPUT.png\n", stderr);
        return 2;
    }
    const QImage icon(size == "32" ? kAppIcon32 : kAppIcon16);
    if (icon.isNull()) {
        std::fputs("varnhold_xpm_png: the icon is not an XPM Qt reads\n", stderr);
        return 1;
    }
    // Full colour with alpha, as the hand-drawn icon themes keep theirs.
    if (!icon.convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "varnhold_xpm_png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
