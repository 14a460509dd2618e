#pragma once

#include <QFont>
#include <QPlainTextEdit>
#include <QString>

class QKeyEvent;

// A multi-line edit that shows each scroll bar only while its text needs it: the text is
// measured line by line with the widget's font and compared with the viewport. Lines never
// wrap; a long line scrolls sideways, as an edit with automatic horizontal scrolling does.
//
// The text is kept as the Windows text it stands for, line ends "\r\n" included, and
// WindowText() gives it back exactly as it was set. On screen every '\r' is left out, so
// "\r\n" and a lone "\n" are each one line break and a lone "\r" shows nothing.
class CAutoScrollEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit CAutoScrollEdit(QWidget* parent = nullptr);

    // Decides both bars from the given text, not from the text shown.
    void UpdateScrollBars(const QString& text);
    // Decides the bars for the text, then shows it.
    void SetTextAndCheck(const QString& text);
    // The same as SetTextAndCheck(WindowText() + text), but only the lines that the addition
    // touches are measured and added to the widget, so a long log stays quick to extend.
    void AppendTextAndCheck(const QString& text);
    // Change the bar only when show differs from the state last given to it.
    void ShowHorzBar(bool show);
    void ShowVertBar(bool show);

    // The text last set, or what typing made of it (each line break as "\r\n").
    QString WindowText() const { return m_strText; }

    // The states last given to the bars; both start shown.
    bool HorzBarShown() const { return m_bHorzShown; }
    bool VertBarShown() const { return m_bVertShown; }

protected:
    void SetWindowText(const QString& text);
    // A key that changes the text re-checks the bars once the change is made.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // How far the last decision measured WindowText(): the widest line among those wholly
    // before measuredUpTo, for the font then in use. The line there may still grow.
    struct Measure {
        qsizetype measuredUpTo = 0;
        int widestComplete = -1; // -1: no line measured yet
        qsizetype lineCount = 1;
        QFont font;
    };

    // Decides both bars for text, measuring from measure.measuredUpTo on.
    void DecideBars(const QString& text, Measure& measure);
    void OnTextChanged();

    bool m_bHorzShown = true;
    bool m_bVertShown = true;
    QString m_strText;
    Measure m_measure; // describes m_strText
    // Set while SetWindowText replaces the shown text, so the change is not taken for typing.
    bool m_bSettingText = false;
    // Set when the shown text changed other than through SetWindowText.
    bool m_bEdited = false;
};
