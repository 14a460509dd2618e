#include "LogEdit.h"

#include "TextBytes.h"

#include <QKeyEvent>
#include <QScrollBar>

namespace {

constexpr int kFlushIntervalMs = 25;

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
    Collect(LogNameText(text));
}

void CLogEdit::AppendTextureText(const char* text) {
    Collect(TextureText(text));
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
