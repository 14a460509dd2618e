#pragma once

#include <QStringList>

// The choices of a file dialog, from a filter in the "label|patterns|label|patterns|" form,
// in the form the dialog takes: each label with its patterns in parentheses, separated by
// spaces, and "*.*" as "*" so that it offers names without a dot too. The dialog matches the
// patterns without regard to case, as the file system of the game's platform does.
QStringList FileDialogFilters(const char* filter);
