#include "AutoScrollEdit.h"

#include <QKeyEvent>
#include <QTextDocument>

#include <algorithm>

CAutoScrollEdit::CAutoScrollEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The text is measured against the whole viewport, so the document keeps no margin of its
    // own: a line the measurement finds narrower than the viewport is shown whole.
    document()->setDocumentMargin(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(this, &QPlainTextEdit::textChanged, this, &CAutoScrollEdit::OnTextChanged);
}

void CAutoScrollEdit::UpdateScrollBars(const QString& text) {
    // Taken once: a bar that appears below must not change the measure for the other one.
    const QSize client = viewport()->size();
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = metrics.height();
    const qsizetype lineCount = text.count(u'\n') + 1;
    bool horizontal = false;
    int widest = 0;
    qsizetype start = 0;
    while (!horizontal && start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            end = text.size();
        }
        QString line = text.mid(start, end - start);
        if (!line.isEmpty()) {
            if (line.endsWith(u'\r')) {
                line.chop(1);
            }
            widest = std::max(widest, metrics.horizontalAdvance(line));
            horizontal = widest >= client.width();
        }
        start = end + 1;
    }
    ShowHorzBar(horizontal);
    ShowVertBar(lineCount * lineHeight >= client.height());
}

void CAutoScrollEdit::SetTextAndCheck(const QString& text) {
    UpdateScrollBars(text);
    SetWindowText(text);
}

void CAutoScrollEdit::ShowHorzBar(bool show) {
    if (show != m_bHorzShown) {
        setHorizontalScrollBarPolicy(show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        m_bHorzShown = show;
    }
}

void CAutoScrollEdit::ShowVertBar(bool show) {
    if (show != m_bVertShown) {
        setVerticalScrollBarPolicy(show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        m_bVertShown = show;
    }
}

void CAutoScrollEdit::SetWindowText(const QString& text) {
    m_strText = text;
    QString shown = text;
    shown.remove(u'\r');
    m_bSettingText = true;
    setPlainText(shown);
    m_bSettingText = false;
}

void CAutoScrollEdit::keyPressEvent(QKeyEvent* event) {
    m_bEdited = false;
    QPlainTextEdit::keyPressEvent(event);
    if (m_bEdited) {
        // Posted: the bars change from the event loop, once the key press is fully handled.
        QMetaObject::invokeMethod(
            this, [this] { UpdateScrollBars(WindowText()); }, Qt::QueuedConnection);
    }
}

void CAutoScrollEdit::OnTextChanged() {
    if (m_bSettingText) {
        return;
    }
    m_strText = toPlainText();
    m_strText.replace(u'\n', QStringLiteral("\r\n"));
    m_bEdited = true;
}
