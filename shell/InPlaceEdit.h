#pragma once

#include <QLineEdit>
#include <QValidator>

// Accepts only text whose every character Latin-1 can carry: texture paths, patterns and the
// prefix become bytes one character each, so anything else could not come back unchanged. A
// character refused as it is typed or pasted is named in the log pane, so it never vanishes
// without a word.
class CLatin1Validator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override;
};

// The in-place editor of a list cell (control id IDC_INPLACE_EDIT): a bordered line edit
// with the list's font that takes Latin-1 text only.
class CInPlaceEdit : public QLineEdit {
public:
    explicit CInPlaceEdit(QWidget* parent);
};
