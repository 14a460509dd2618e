#include "DialogBuilder.h"

#include "AppIcon.xpm.h"
#include "DialogUnits.h"
#include "TabCtrl.h"
#include "TextBytes.h"
#include "WinStyles.h"

#include <QByteArray>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <vector>

namespace {

constexpr const char* kControlIdProperty = "controlId";

bool IsClass(const DialogItem& item, const char* className) {
    // Window class names are not case-sensitive.
    return qstricmp(item.className, className) == 0;
}

bool Has(uint32_t style, uint32_t bits) {
    return (style & bits) == bits;
}

QString ItemText(const DialogItem& item) {
    return item.text != nullptr ? WordsText(item.text) : QString();
}

// The template's font is an 8-point bitmap font that Linux does not have. Its stand-in is a
// fixed sans-serif whose average character comes to the 6-pixel base unit and whose lines fit
// the 13-pixel one; the slightly tighter spacing lets the texts, sized for the narrower
// original, fit their controls.
QFont DialogFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(10);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    return font;
}

QWidget* CreateButton(const DialogItem& item, QWidget* parent) {
    if ((item.style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        // BS_FLAT only drops the 3-D look of the box; the style's own box stands in for it.
        return new QCheckBox(ItemText(item), parent);
    }
    auto* button = new QPushButton(ItemText(item), parent);
    // Enter presses a button only when a window's own code says so.
    button->setAutoDefault(false);
    button->setDefault((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    return button;
}

QWidget* CreateEdit(const DialogItem& item, QWidget* parent) {
    const bool readOnly = Has(item.style, ES_READONLY);
    if (!Has(item.style, ES_MULTILINE)) {
        auto* edit = new QLineEdit(ItemText(item), parent);
        edit->setReadOnly(readOnly);
        return edit;
    }
    auto* edit = new QPlainTextEdit(ItemText(item), parent);
    edit->setReadOnly(readOnly);
    // A multi-line edit wraps its lines unless it scrolls sideways.
    const bool scrollsSideways = Has(item.style, ES_AUTOHSCROLL) || Has(item.style, WS_HSCROLL);
    edit->setLineWrapMode(scrollsSideways ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    // The template's scroll bars are there from the start; an edit without them has none.
    edit->setHorizontalScrollBarPolicy(Has(item.style, WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                   : Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Has(item.style, WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                 : Qt::ScrollBarAlwaysOff);
    return edit;
}

QWidget* CreateStatic(const DialogItem& item, QWidget* parent) {
    // The text is never markup; an '&' becomes a mnemonic once the label has its buddy.
    auto* label = new QLabel(ItemText(item), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap((item.style & SS_TYPEMASK) == SS_LEFT);
    return label;
}

QWidget* CreateProgress(QWidget* parent) {
    auto* progress = new QProgressBar(parent);
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    progress->setValue(0);
    return progress;
}

QWidget* CreateDefaultControl(const DialogItem& item, QWidget* parent) {
    if (IsClass(item, kClassButton)) {
        return CreateButton(item, parent);
    }
    if (IsClass(item, kClassEdit)) {
        return CreateEdit(item, parent);
    }
    if (IsClass(item, kClassStatic)) {
        return CreateStatic(item, parent);
    }
    if (IsClass(item, kClassTab)) {
        return new CTabCtrl(parent);
    }
    if (IsClass(item, kClassProgress)) {
        return CreateProgress(parent);
    }
    // A list view (each page supplies its own) or a class of its own that no factory
    // supplied: an empty window keeps its place.
    return new QWidget(parent);
}

Qt::FocusPolicy ControlFocusPolicy(const DialogItem& item) {
    const bool tabStop = Has(item.style, WS_TABSTOP);
    if (IsClass(item, kClassProgress)) {
        return Qt::NoFocus;
    }
    if (IsClass(item, kClassButton) || IsClass(item, kClassStatic)) {
        return tabStop ? Qt::StrongFocus : Qt::NoFocus;
    }
    // Edits, lists and tabs take the focus when clicked even when Tab passes them by.
    return tabStop ? Qt::StrongFocus : Qt::ClickFocus;
}

void ApplyItemStyle(QWidget* widget, const DialogItem& item) {
    widget->setObjectName(QStringLiteral("idc%1").arg(item.id));
    widget->setProperty(kControlIdProperty, item.id);
    // Left and top, width and height each map on their own, as the dialog manager maps them.
    widget->setGeometry(DialogUnitsToPixelsX(item.x), DialogUnitsToPixelsY(item.y),
                        DialogUnitsToPixelsX(item.cx), DialogUnitsToPixelsY(item.cy));
    widget->setVisible(Has(item.style, WS_VISIBLE));
    widget->setEnabled(!Has(item.style, WS_DISABLED));

    const Qt::FocusPolicy focus = ControlFocusPolicy(item);
    widget->setFocusPolicy(focus);
    if (QWidget* proxy = widget->focusProxy()) {
        proxy->setFocusPolicy(focus);
    }

    if (IsClass(item, kClassEdit)) {
        // Only edits whose template asks for dropped files take drops; Qt's edits take
        // dropped text by default. A scroll area passes the setting on to its viewport.
        widget->setAcceptDrops(Has(item.exStyle, WS_EX_ACCEPTFILES));
    }
}

struct BuiltControl {
    const DialogItem* item;
    QWidget* widget;
};

// A static's mnemonic moves the focus to the next tab stop after it in template order,
// wrapping around; a static whose text has no prefix processing has none.
void AssignBuddies(const std::vector<BuiltControl>& controls) {
    const size_t count = controls.size();
    for (size_t i = 0; i < count; ++i) {
        const DialogItem& item = *controls[i].item;
        auto* label = qobject_cast<QLabel*>(controls[i].widget);
        if (label == nullptr || !IsClass(item, kClassStatic) || Has(item.style, SS_NOPREFIX) ||
            !label->text().contains(QLatin1Char('&'))) {
            continue;
        }
        for (size_t step = 1; step < count; ++step) {
            const BuiltControl& next = controls[(i + step) % count];
            if (Has(next.item->style, WS_TABSTOP)) {
                label->setBuddy(next.widget);
                break;
            }
        }
    }
}

void ChainTabOrder(const std::vector<BuiltControl>& controls) {
    QWidget* previous = nullptr;
    for (const BuiltControl& control : controls) {
        if (!Has(control.item->style, WS_TABSTOP)) {
            continue;
        }
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, control.widget);
        }
        previous = control.widget;
    }
}

} // namespace

void BuildDialog(QWidget* dialog, const DialogTemplate& dialogTemplate,
                 const ControlFactory& factory) {
    // The font comes first so that every control is made with the dialog's metrics.
    dialog->setFont(DialogFont());
    if (dialogTemplate.caption != nullptr) {
        dialog->setWindowTitle(WordsText(dialogTemplate.caption));
    }
    // For a window this is its client area, as the template's size is.
    dialog->resize(DialogUnitsToPixelsX(dialogTemplate.cx),
                   DialogUnitsToPixelsY(dialogTemplate.cy));
    const uint32_t style = dialogTemplate.style;
    if (Has(style, DS_MODALFRAME) && !Has(style, WS_THICKFRAME) && !Has(style, WS_CHILD)) {
        // A modal frame has no sizing border: a box of fixed size with a caption and, with a
        // system menu, a close button; no minimize or maximize button.
        Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (Has(style, WS_SYSMENU)) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        }
        dialog->setWindowFlags(flags);
        dialog->setFixedSize(dialog->size());
    }

    std::vector<BuiltControl> controls;
    controls.reserve(dialogTemplate.items.size());
    for (const DialogItem& item : dialogTemplate.items) {
        QWidget* widget = factory ? factory(item, dialog) : nullptr;
        if (widget == nullptr) {
            widget = CreateDefaultControl(item, dialog);
        }
        ApplyItemStyle(widget, item);
        controls.push_back({&item, widget});
    }
    AssignBuddies(controls);
    ChainTabOrder(controls);
}

QWidget* GetDlgItem(const QWidget* dialog, int id) {
    for (QObject* child : dialog->children()) {
        if (!child->isWidgetType()) {
            continue;
        }
        // Widgets the builder did not make have no id, not id 0.
        const QVariant controlId = child->property(kControlIdProperty);
        if (controlId.isValid() && controlId.toInt() == id) {
            return static_cast<QWidget*>(child);
        }
    }
    return nullptr;
}

QIcon LoadAppIcon() {
    QIcon icon;
    icon.addPixmap(QPixmap(kAppIcon32));
    icon.addPixmap(QPixmap(kAppIcon16));
    return icon;
}
