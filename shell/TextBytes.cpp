#include "TextBytes.h"

#include <QFile>

#include <algorithm>

namespace {

// The length of the UTF-8 character at text, 0 when the bytes there are none: overlong forms,
// surrogates and values past U+10FFFF are not characters.
int Utf8CharLength(const unsigned char* text) {
    const unsigned char lead = text[0];
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A NUL ends the text, and fails the range test, before any byte past it is read.
    if (text[1] < low || text[1] > high) {
        return 0;
    }
    for (int i = 2; i < length; ++i) {
        if (text[i] < 0x80 || text[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

QString TextureText(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string TextureBytes(const QString& text) {
    return text.toLatin1().toStdString();
}

bool IsTextureText(const QString& text) {
    return FirstNonTextureChar(text).isEmpty();
}

QString FirstNonTextureChar(const QString& text) {
    const auto found = std::find_if(text.cbegin(), text.cend(),
                                    [](QChar character) { return character.unicode() > 0xFF; });
    if (found == text.cend()) {
        return {};
    }
    const qsizetype at = found - text.cbegin();
    const bool pair =
        found->isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
    return text.mid(at, pair ? 2 : 1);
}

QString NameText(std::string_view bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string NameBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

QString LogNameText(const char* bytes) {
    QString shown;
    const auto* next = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* run = next;
    while (*next != 0) {
        if (const int length = Utf8CharLength(next); length > 0) {
            next += length;
            continue;
        }
        shown += QString::fromUtf8(reinterpret_cast<const char*>(run), next - run);
        // Only bytes from 0x80 on are no character: always two digits.
        shown += QStringLiteral("\\x") + QString::number(*next, 16).toUpper();
        run = ++next;
    }
    shown += QString::fromUtf8(reinterpret_cast<const char*>(run), next - run);
    return shown;
}

QString WordsText(const char* words) {
    return QString::fromLatin1(words);
}
