/*
 * Lets widgets handle a key press before Qt delivers it. The event filter offers the press to the
 * target widget and then to its parents, up to the window, until one takes it. The two helpers
 * below are key tests for PreTranslateMessage handlers.
 */
#include "PreTranslate.h"

#include <QKeyEvent>
#include <QWidget>

bool CPreTranslateFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    for (auto* widget = static_cast<QWidget*>(watched); widget != nullptr;
         widget = widget->parentWidget()) {
        if (auto* target = dynamic_cast<IPreTranslate*>(widget);
            target != nullptr && target->PreTranslateMessage(event)) {
            return true;
        }
        // The window has been asked by now. Going on to its parent would hand a dialog's keys to
        // the window behind it.
        if (widget->isWindow()) {
            break;
        }
    }
    return false;
}

bool SwallowEnterAndEscape(QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

bool IsStrayAltKey(QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl with Alt is taken as AltGr by some layouts, which types characters.
    const Qt::KeyboardModifiers held =
        key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    // Alt+A leaves only Alt in held and matches; Ctrl+Alt+Q leaves two modifiers and does not.
    // Shift is masked out, so Alt+Shift+A matches too.
    return held == Qt::AltModifier && ((key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) ||
                                       (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9));
}
