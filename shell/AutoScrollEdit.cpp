#include "AutoScrollEdit.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Between the border and the text, as an edit control leaves it.
constexpr int kLeftTextMargin = 3;

// The height the pane gives each line of text in this font, laid out as its document lays out
// a line: leading included and rounded up, which can be a pixel more than the font's height.
int LineHeightOf(const QFont& font, const QTextOption& option) {
    QTextLayout layout(QStringLiteral("X"), font);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    qreal height = line.height();
    if (line.leading() < 0) {
        height += std::ceil(line.leading());
    }
    return static_cast<int>(std::ceil(height));
}

} // namespace

CAutoScrollEdit::CAutoScrollEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The text is measured against the whole viewport, so the document keeps no margin of its
    // own: a line the measurement finds narrower than the viewport is shown whole.
    document()->setDocumentMargin(0);
    // The margin is taken from the viewport, so the measuring against the viewport still holds.
    setViewportMargins(kLeftTextMargin, 0, 0, 0);
    // The margin lies outside the viewport: it is filled as the text's background is.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(this, &QPlainTextEdit::textChanged, this, &CAutoScrollEdit::OnTextChanged);
}

void CAutoScrollEdit::UpdateScrollBars(const QString& text) {
    Measure measure;
    measure.font = font();
    measure.lineCount = text.count(u'\n') + 1;
    DecideBars(text, measure);
}

void CAutoScrollEdit::DecideBars(const QString& text, Measure& measure) {
    // Taken once: a bar that appears below must not change the measure for the other one.
    const QSize client = viewport()->size();
    const QFontMetrics metrics(measure.font);
    // Lines are measured only until one is at least as wide as the viewport.
    int widest = measure.widestComplete;
    qsizetype start = measure.measuredUpTo;
    while (!(widest >= 0 && widest >= client.width()) && start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        const bool last = end < 0;
        if (last) {
            end = text.size();
        }
        QString line = text.mid(start, end - start);
        if (!line.isEmpty()) {
            if (line.endsWith(u'\r')) {
                line.chop(1);
            }
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
        if (last) {
            break;
        }
        // A line that ends in a line feed no longer changes when text is added.
        measure.widestComplete = widest;
        start = end + 1;
        measure.measuredUpTo = start;
    }
    ShowHorzBar(widest >= 0 && widest >= client.width());
    const int lineHeight = LineHeightOf(measure.font, document()->defaultTextOption());
    ShowVertBar(measure.lineCount * lineHeight >= client.height());
}

void CAutoScrollEdit::SetTextAndCheck(const QString& text) {
    UpdateScrollBars(text);
    SetWindowText(text);
}

void CAutoScrollEdit::AppendTextAndCheck(const QString& text) {
    if (m_measure.font != font()) {
        m_measure = Measure{0, -1, m_strText.count(u'\n') + 1, font()};
    }
    m_strText += text;
    m_measure.lineCount += text.count(u'\n');
    DecideBars(m_strText, m_measure);
    QString shown = text;
    shown.remove(u'\r');
    m_bSettingText = true;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown);
    m_bSettingText = false;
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
    m_measure = Measure{0, -1, text.count(u'\n') + 1, font()};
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
    m_measure = Measure{0, -1, m_strText.count(u'\n') + 1, font()};
    m_bEdited = true;
}
