/*
 * Turns a dialog template into a child window and moves its controls on resize. CreateFromTemplate
 * takes the layout snapshot that resizeEvent later works from.
 */
#include "ChildDialog.h"

#include "TextBytes.h"

#include <QResizeEvent>

bool CChildDialog::CreateFromTemplate(int templateId, QWidget* parent,
                                      std::span<const LayoutAnchor> anchors,
                                      const ControlFactory& factory) {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(templateId);
    if (dialogTemplate == nullptr) {
        return false;
    }
    // The explicit hide keeps the dialog hidden when its parent is shown; only a show of its own
    // brings it up.
    setParent(parent);
    hide();
    BuildDialog(this, *dialogTemplate, factory);
    // Attach records the controls that exist now and drops earlier anchors, so it comes after
    // BuildDialog and before SetAnchor.
    m_layout.Attach(this);
    for (const LayoutAnchor& anchor : anchors) {
        m_layout.SetAnchor(anchor.id, anchor.horizontal, anchor.vertical);
    }
    return true;
}

void CChildDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Before CreateFromTemplate has run, no dialog is attached and this does nothing.
    m_layout.Apply();
    update();
}

void CChildDialog::NameButtons(std::span<const ButtonName> buttons) {
    for (const ButtonName& button : buttons) {
        if (QWidget* widget = GetDlgItem(this, button.id)) {
            widget->setAccessibleName(WordsText(button.name));
            widget->setToolTip(WordsText(button.name));
        }
    }
}

void CChildDialog::DescribeButtons(std::span<const ButtonName> buttons) {
    for (const ButtonName& button : buttons) {
        if (QWidget* widget = GetDlgItem(this, button.id)) {
            widget->setAccessibleDescription(WordsText(button.name));
            widget->setToolTip(WordsText(button.name));
        }
    }
}
