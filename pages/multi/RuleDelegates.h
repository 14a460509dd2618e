#pragma once

#include "InPlaceEditDelegate.h"

#include <QStyledItemDelegate>

class CRuleListCtrl;

// The in-place text editor of the Pattern and Replacement cells: a one-line edit (control id
// IDC_INPLACE_EDIT) that takes only text the rule model can store.
class CRuleTextDelegate : public CInPlaceEditDelegate {
    Q_OBJECT

public:
    explicit CRuleTextDelegate(CRuleListCtrl* list);

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    CRuleListCtrl* m_pList;
};

// The in-place Location chooser: a drop-down list (control id IDC_INPLACE_COMBO) with the
// three location texts, whose field lies over the cell and reaches the list's right edge.
class CRuleLocationDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CRuleLocationDelegate(CRuleListCtrl* list);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    // The focus that goes to the drop-down's open list stays within the editor.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    CRuleListCtrl* m_pList;
};
