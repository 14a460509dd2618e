#pragma once

#include "DialogTemplates.h"

#include <QIcon>
#include <QWidget>

#include <functional>

// Makes a control for an item instead of the builder's default widget for its class, or
// returns nullptr to let the builder make the default one. The returned widget must have
// the given parent.
using ControlFactory = std::function<QWidget*(const DialogItem& item, QWidget* parent)>;

// Creates the controls of a template as children of dialog, in template order (which is the
// tab order), placed at their pixel rectangles and given the behaviour their styles ask for;
// sizes the dialog's client area to the template size and sets caption and font.
// Every control, a factory's too, gets its object name "idc<id>", its int property
// "controlId", its rectangle, its visibility and enabled state, its focus policy, whether an
// edit takes drops, and its place in the tab order. Text and the look of its class are set on
// the builder's own widgets only; a factory's widget sets up its own. A static's "&" mnemonic
// focuses the next tab stop after it in template order.
void BuildDialog(QWidget* dialog, const DialogTemplate& dialogTemplate,
                 const ControlFactory& factory = {});

// The direct child of dialog made for control id, or nullptr.
QWidget* GetDlgItem(const QWidget* dialog, int id);

template <class T> T* GetDlgItemAs(const QWidget* dialog, int id) {
    return qobject_cast<T*>(GetDlgItem(dialog, id));
}

// The icon of resource 128, with its 32 x 32 and 16 x 16 images.
QIcon LoadAppIcon();
