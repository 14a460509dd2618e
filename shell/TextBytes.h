#pragma once

#include <QString>

#include <string>
#include <string_view>

// How the program's bytes become widget text and back; the one place that says which
// conversion serves what.
//
// - Texture paths, and the patterns, replacements and prefix that become part of them, are the
//   game's bytes: each byte is the Latin-1 character of its value, so a listed path comes back
//   unchanged. Only text whose every character Latin-1 has can go back.
// - File and folder names are the system's bytes (UTF-8 here), as QFile names them.
// - The program's own words (captions, titles, button names, control texts) are ASCII.

QString TextureText(std::string_view bytes);
// The bytes of texture text; a character Latin-1 lacks would not come back, so callers take
// only text IsTextureText accepts.
std::string TextureBytes(const QString& text);
// Whether every character of text is one byte of a texture path.
bool IsTextureText(const QString& text);
// The first character of text that Latin-1 lacks (two code units for one beyond the basic
// plane), or an empty text when there is none.
QString FirstNonTextureChar(const QString& text);

QString NameText(std::string_view bytes);
std::string NameBytes(const QString& text);
// Names as the log shows them: UTF-8 characters as such, every byte that is no part of one as
// \xHH, so nothing vanishes. Stops at the first NUL.
QString LogNameText(const char* bytes);

QString WordsText(const char* words);
