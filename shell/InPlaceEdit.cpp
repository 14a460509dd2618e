#include "InPlaceEdit.h"

#include "ControlIds.h"

#include <algorithm>

QValidator::State CLatin1Validator::validate(QString& input, int&) const {
    return IsLatin1(input) ? Acceptable : Invalid;
}

bool CLatin1Validator::IsLatin1(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar character) { return character.unicode() <= 0xFF; });
}

CInPlaceEdit::CInPlaceEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("idc%1").arg(IDC_INPLACE_EDIT));
    setProperty("controlId", IDC_INPLACE_EDIT);
    setFrame(true);
    setValidator(new CLatin1Validator(this));
}
