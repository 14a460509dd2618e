#pragma once

#include "DialogBuilder.h"
#include "DlgLayout.h"
#include "PreTranslate.h"

#include <QWidget>

#include <span>

// A control's anchor flags on both axes.
struct LayoutAnchor {
    int id;
    unsigned horizontal;
    unsigned vertical;
};

// A button and the words that say what it does.
struct ButtonName {
    int id;
    const char* name;
};

// A dialog shown inside another window, such as a tab page: built from its template, its
// controls kept in place by its layout, Enter and Escape swallowed.
class CChildDialog : public QWidget, public IPreTranslate {
public:
    explicit CChildDialog(QWidget* parent = nullptr) : QWidget(parent) {}

    bool PreTranslateMessage(QEvent* event) override { return SwallowEnterAndEscape(event); }

protected:
    // Builds the template's controls as a hidden child of parent and anchors them.
    bool CreateFromTemplate(int templateId, QWidget* parent, std::span<const LayoutAnchor> anchors,
                            const ControlFactory& factory = {});
    void resizeEvent(QResizeEvent* event) override;
    // Gives each button whose text is a sign or nothing its words as the accessible name and
    // the tool tip.
    void NameButtons(std::span<const ButtonName> buttons);
    // Gives each button with a text its words as the tool tip and the accessible description;
    // its text stays its name.
    void DescribeButtons(std::span<const ButtonName> buttons);

    CDlgLayout m_layout;
};
