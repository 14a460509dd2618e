#include "InPlaceEdit.h"

#include "ControlIds.h"
#include "TextBytes.h"

QValidator::State CLatin1Validator::validate(QString& input, int&) const {
    return IsTextureText(input) ? Acceptable : Invalid;
}

CInPlaceEdit::CInPlaceEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("idc%1").arg(IDC_INPLACE_EDIT));
    setProperty("controlId", IDC_INPLACE_EDIT);
    setFrame(true);
    setValidator(new CLatin1Validator(this));
}
