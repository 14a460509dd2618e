#pragma once

#include "InPlaceEditDelegate.h"

#include <QStyledItemDelegate>
#include <QTableView>

class CInPlaceListView;
class QComboBox;

// The in-place text editor of the Pattern and Replacement cells: a one-line edit (control id
// IDC_INPLACE_EDIT) that takes only text the rule model can store.
class CRuleTextDelegate : public CInPlaceEditDelegate {
    Q_OBJECT

public:
    explicit CRuleTextDelegate(CInPlaceListView* list);

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    CInPlaceListView* m_pList;
};

// The in-place Location chooser: a drop-down list (control id IDC_INPLACE_COMBO) with the
// three location texts, whose field lies over the cell and reaches the list's right edge.
class CRuleLocationDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CRuleLocationDelegate(QTableView* list);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    // A drop-down was made for a cell, before it is shown.
    void EditorMade(QComboBox* combo) const;

protected:
    // The focus that goes to the drop-down's open list stays within the editor.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QTableView* m_pList;
};
