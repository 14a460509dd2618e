#pragma once

#include <QString>

#include <cstdint>

class QWidget;

// A question or a notice of a page that the user may switch off with the box's "Do not show
// again.": it is shown while its flag is nonzero. The page keeps the flag with its settings.
class CQuestion {
public:
    // A Yes/No box over owner; true for Yes, and at once while the question is switched off.
    // Only a Yes takes the box's "Do not show again.".
    bool Ask(QWidget* owner, const QString& caption, const QString& text);
    // An Ok box over owner while the notice is on; its "Do not show again." is taken however
    // the box is closed.
    void Tell(QWidget* owner, const QString& caption, const QString& text);

    // The flag as stored: 0 once switched off, any other value while shown.
    uint32_t Value() const { return m_nShow; }
    void SetValue(uint32_t value) { m_nShow = value; }

private:
    uint32_t m_nShow = 1;
};
