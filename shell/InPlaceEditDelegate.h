#pragma once

#include <QString>
#include <QStyledItemDelegate>

class CInPlaceListView;

// Makes the in-place text editor (a CInPlaceEdit with the given accessible name) of a list's
// text cells, tells the list about it, and starts it with the cell's text selected. Where the
// editor lies is the subclass's.
class CInPlaceEditDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    CInPlaceEditDelegate(CInPlaceListView* list, QString accessibleName);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

private:
    CInPlaceListView* m_pList;
    QString m_strAccessibleName;
};
