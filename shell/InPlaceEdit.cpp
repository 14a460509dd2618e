#include "InPlaceEdit.h"

#include "ControlIds.h"
#include "Log.h"
#include "TextBytes.h"

QValidator::State CLatin1Validator::validate(QString& input, int&) const {
    const QString refused = FirstNonTextureChar(input);
    if (refused.isEmpty()) {
        return Acceptable;
    }
    // The log shows its bytes as the system's names, so the character shows as typed.
    LogPrintf("\"%s\" (U+%04X) is not taken: texture paths hold Latin-1 characters only.\n",
              NameBytes(refused).c_str(), static_cast<unsigned>(refused.toUcs4().value(0)));
    return Invalid;
}

CInPlaceEdit::CInPlaceEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("idc%1").arg(IDC_INPLACE_EDIT));
    setProperty("controlId", IDC_INPLACE_EDIT);
    setFrame(true);
    setValidator(new CLatin1Validator(this));
}
