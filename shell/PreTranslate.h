#pragma once

#include <QObject>

class QEvent;

// A widget that sees events before the widget they are meant for, as the window hierarchy's
// pre-translation does: the target first, then each parent up to its window. Answering true
// swallows the event.
class IPreTranslate {
public:
    virtual bool PreTranslateMessage(QEvent* event) = 0;

protected:
    ~IPreTranslate() = default;
};

// Installed once on the application; offers key presses to the IPreTranslate widgets on the
// way from the target up to its window.
class CPreTranslateFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The key filter of the main window and every page: Enter and Escape go nowhere, so neither
// closes a window nor presses a button.
bool SwallowEnterAndEscape(QEvent* event);

// Alt with a letter or a digit that reached a widget: no mnemonic took it (a mnemonic is served
// before the key is delivered). An edit would type the letter; it should do nothing.
bool IsStrayAltKey(QEvent* event);
