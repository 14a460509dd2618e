#pragma once

#include <QString>

#include <string>

class CPathEdit;
class QWidget;

// The pickers of the pages, each filling a path edit or giving a path.

// The folder picker over owner, titled title, starting at the edit's folder; a chosen folder
// becomes the edit's path with the bytes the system gave. False when nothing was chosen.
bool PickFolderInto(QWidget* owner, CPathEdit& edit, const char* title);
// The same for a folder no edit shows, starting at start (the system's bytes): the chosen
// folder's bytes, or an empty text when nothing was chosen.
std::string PickFolder(QWidget* owner, const std::string& start, const char* title);

enum class FileDialogMode {
    Open, // the chosen file need not exist
    Save, // an existing file is chosen only after the dialog's question
};

// A file dialog over owner (Qt's own, which matches the filter's patterns without regard to
// case), named objectName, with the choices of filter ("label|patterns|" pairs). It starts at
// startFile, else in startFolder, else where Qt starts. The chosen path, or an empty text.
QString PickFile(QWidget* owner, const char* objectName, FileDialogMode mode, const char* filter,
                 const QString& startFile, const QString& startFolder = {});
