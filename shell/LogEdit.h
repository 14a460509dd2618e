#pragma once

#include "AutoScrollEdit.h"
#include "Log.h"

#include <QString>
#include <QTimer>

// The log pane: a read-only CAutoScrollEdit that is the process-wide log sink. Appended text
// is only collected; every 25 ms the collected text is added to the pane in one step, the
// scroll bars are decided for the whole new text and the pane scrolls to its end.
//
// The flush timer starts when the pane is constructed, which is when the main window's
// template makes it, and runs until the pane is destroyed.
class CLogEdit : public CAutoScrollEdit, public ILogSink {
    Q_OBJECT

public:
    explicit CLogEdit(QWidget* parent = nullptr);

    // Collects the text with each "\n" made "\r\n"; nothing is shown before the next tick.
    // The bytes are file and folder names or words: they show as the system's names (UTF-8),
    // and a byte that is no part of a UTF-8 character as \xHH, so nothing vanishes.
    void Append(const char* text) override;
    // As Append, for text whose paths are texture paths: every byte shows as Latin-1, as the
    // lists show the paths.
    void AppendTextureText(const char* text) override;
    // Empties the pane at once; text collected before stays for the next tick.
    void Clear() override;

    // Text collected since the last flush, line ends already converted.
    const QString& PendingText() const { return m_strPending; }
    // True while collected text waits for the next tick.
    bool HasPending() const { return m_bPending; }

protected:
    // Ctrl+A selects the whole text; the pane is read-only, so typing changes nothing and
    // does not re-check the bars.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Collect(QString text);
    void Flush();

    QTimer m_timer;
    QString m_strPending;
    bool m_bPending = false;
};
