/*
 * Creates the line edit for a cell and fills it from the model's edit role, reporting each new
 * editor to the list, which ends edits itself.
 */
#include "InPlaceEditDelegate.h"

#include "InPlaceEdit.h"
#include "InPlaceListView.h"

#include <utility>

CInPlaceEditDelegate::CInPlaceEditDelegate(CInPlaceListView* list, QString accessibleName)
    : QStyledItemDelegate(list), m_pList(list), m_strAccessibleName(std::move(accessibleName)) {}

QWidget* CInPlaceEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex&) const {
    auto* edit = new CInPlaceEdit(parent);
    edit->setAccessibleName(m_strAccessibleName);
    m_pList->EditorOpened(edit);
    return edit;
}

void CInPlaceEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // Expects the QLineEdit that createEditor made.
    auto* edit = qobject_cast<QLineEdit*>(editor);
    edit->setText(index.data(Qt::EditRole).toString());
    // Selected after the text is set, so typing replaces the old value.
    edit->selectAll();
}
