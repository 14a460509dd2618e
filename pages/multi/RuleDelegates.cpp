/*
 * Makes the Location drop-down, carries its text between cell and field, and places both kinds of
 * editor over their cells. The view drives the order: an editor is created, filled from the model
 * and placed, and its choice is written back when the edit is committed. Except in a Pattern cell,
 * left edge and width come from the list's column widths, and only top and height from the cell's
 * rectangle.
 */
#include "RuleDelegates.h"

#include "ControlIds.h"
#include "InPlaceListView.h"
#include "RuleListModel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QProxyStyle>

namespace {

// The application's style, except that a drop-down list opens below its field rather than
// over it, whatever the style would do with the current entry.
class CDropDownBelowStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ComboBox_Popup) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

CRuleTextDelegate::CRuleTextDelegate(CInPlaceListView* list)
    : CInPlaceEditDelegate(list, QStringLiteral("Rule text")), m_pList(list) {}

void CRuleTextDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    if (index.column() == CRuleListModel::ColPattern) {
        // The part of the cell right of its check box.
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    const int left = m_pList->columnWidth(CRuleListModel::ColPattern);
    const int width = m_pList->columnWidth(CRuleListModel::ColReplacement);
    editor->setGeometry(left, option.rect.top(), width, option.rect.height());
}

CRuleLocationDelegate::CRuleLocationDelegate(QTableView* list)
    : QStyledItemDelegate(list), m_pList(list) {}

QWidget* CRuleLocationDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex&) const {
    auto* combo = new QComboBox(parent);
    auto* style = new CDropDownBelowStyle;
    // A widget does not own the style set on it, so the style is made the combo's child and goes
    // with it.
    style->setParent(combo);
    combo->setStyle(style);
    combo->setObjectName(QStringLiteral("idc%1").arg(IDC_INPLACE_COMBO));
    combo->setProperty("controlId", IDC_INPLACE_COMBO);
    combo->setAccessibleName(QStringLiteral("Location"));
    combo->setEditable(false);
    combo->addItems(
        {QStringLiteral("Anywhere"), QStringLiteral("Beginning"), QStringLiteral("End")});
    // Sent before the view fills or shows the editor, so the list can hook up its handlers first;
    // setting the index later emits no activation and so does not end the edit.
    emit EditorMade(combo);
    return combo;
}

void CRuleLocationDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    // A text that matches no entry gives -1 and leaves the field without a choice.
    combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
}

void CRuleLocationDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                         const QModelIndex& index) const {
    auto* combo = qobject_cast<QComboBox*>(editor);
    // With no entry chosen the cell keeps its old text, instead of being overwritten with an empty
    // one.
    if (combo->currentIndex() >= 0) {
        model->setData(index, combo->currentText(), Qt::EditRole);
    }
}

void CRuleLocationDelegate::updateEditorGeometry(QWidget* editor,
                                                 const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const {
    // With a viewport 320 wide and columns of 106, the field starts at 212 and is 108 wide, taking
    // in the remainder of the division by three.
    const int left = m_pList->columnWidth(CRuleListModel::ColPattern) +
                     m_pList->columnWidth(CRuleListModel::ColReplacement);
    editor->setGeometry(left, option.rect.top(), m_pList->viewport()->width() - left,
                        option.rect.height());
}

bool CRuleLocationDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        auto* combo = qobject_cast<QComboBox*>(object);
        // The base filter would take this loss of focus as the end of the edit and close the
        // editor under its own open list.
        if (combo != nullptr && combo->view()->isVisible()) {
            return false;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
