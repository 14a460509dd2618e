#include "LogEdit.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace {

constexpr int kFlushIntervalMs = 25;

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

// Names as the system's UTF-8, the bytes of no character escaped.
QString NameText(const char* text) {
    QString shown;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* run = bytes;
    while (*bytes != 0) {
        if (const int length = Utf8CharLength(bytes); length > 0) {
            bytes += length;
            continue;
        }
        shown += QString::fromUtf8(reinterpret_cast<const char*>(run), bytes - run);
        // Only bytes from 0x80 on are no character: always two digits.
        shown += QStringLiteral("\\x") + QString::number(*bytes, 16).toUpper();
        run = ++bytes;
    }
    shown += QString::fromUtf8(reinterpret_cast<const char*>(run), bytes - run);
    return shown;
}

} // namespace

CLogEdit::CLogEdit(QWidget* parent) : CAutoScrollEdit(parent) {
    setReadOnly(true);
    // A read-only edit still has a caret: the keyboard moves and extends the selection.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Nothing is typed into the pane, so its document keeps no undo steps: they would cost
    // every added line time and memory.
    document()->setUndoRedoEnabled(false);
    connect(&m_timer, &QTimer::timeout, this, &CLogEdit::Flush);
    m_timer.start(kFlushIntervalMs);
}

void CLogEdit::Append(const char* text) {
    Collect(NameText(text));
}

void CLogEdit::AppendTextureText(const char* text) {
    Collect(QString::fromLatin1(text));
}

void CLogEdit::Collect(QString text) {
    text.replace(u'\n', QStringLiteral("\r\n"));
    m_strPending += text;
    m_bPending = true;
}

void CLogEdit::Clear() {
    SetTextAndCheck(QString());
}

void CLogEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_A && event->modifiers().testFlag(Qt::ControlModifier)) {
        selectAll();
        ensureCursorVisible();
    }
    // The plain edit's handling, not CAutoScrollEdit's: nothing here is typed.
    QPlainTextEdit::keyPressEvent(event);
}

void CLogEdit::Flush() {
    if (!m_bPending) {
        return;
    }
    AppendTextAndCheck(m_strPending);
    m_strPending.clear();
    m_bPending = false;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}
