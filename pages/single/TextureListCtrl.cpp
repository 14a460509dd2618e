#include "TextureListCtrl.h"

#include "FileDialogFilter.h"
#include "InPlaceEdit.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Widths of the Num and Select columns; Texture takes the rest of the client width.
constexpr int kNumWidth = 40;
constexpr int kSelectWidth = 50;

// Makes the in-place editor of the Texture cells and tells the list about it.
class CTextureEditDelegate : public QStyledItemDelegate {
public:
    explicit CTextureEditDelegate(CTextureListCtrl* list)
        : QStyledItemDelegate(list), m_pList(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* edit = new CInPlaceEdit(parent);
        edit->setAccessibleName(QStringLiteral("Texture path"));
        m_pList->EditorOpened(edit);
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        edit->setText(index.data(Qt::EditRole).toString());
        edit->selectAll();
    }

    // Over the whole Texture column, grid line included; the row's own top and height.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        const int left = m_pList->columnWidth(CTextureListModel::ColNum);
        const int width = m_pList->columnWidth(CTextureListModel::ColTexture);
        editor->setGeometry(left, option.rect.top(), width, option.rect.height());
    }

protected:
    bool eventFilter(QObject* editor, QEvent* event) override {
        // Tab moves the focus on as in any dialog, and the focus loss commits the edit;
        // Enter and Escape never get here (the list takes them first).
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                return false;
            }
        }
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    CTextureListCtrl* m_pList;
};

} // namespace

const char* const CTextureListCtrl::kImageFilter =
    "All Formats (*.dds; *.tga; *.jpg; *.png; *.bmp)|*.dds; *.tga; *.jpg; *.png; *.bmp|"
    "Direct Draw Surface (*.dds)|*.dds|Targa (*.tga)|*.tga|JPEG (*.jpg)|*.jpg|"
    "Portable Network Graphic (*.png)|*.png|Bitmap (*.bmp)|*.bmp|All Files (*.*)|*.*|";

CTextureListCtrl::CTextureListCtrl(QWidget* parent) : QTableView(parent), m_model(this) {
    setAccessibleName(QStringLiteral("Textures"));
    setModel(&m_model);
    setItemDelegateForColumn(CTextureListModel::ColTexture, new CTextureEditDelegate(this));
    // Editors open on a double-click only, by the handler below.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // The columns always fill the client width, so the list never scrolls sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setMinimumSectionSize(0);
    ApplyColumnWidths();
}

void CTextureListCtrl::SetTextures(QStringList texts) {
    EndEdit(true);
    m_model.SetTexts(std::move(texts));
}

void CTextureListCtrl::DeleteAllItems() {
    EndEdit(true);
    m_model.Clear();
}

void CTextureListCtrl::EndEdit(bool cancel) {
    QLineEdit* editor = m_edit;
    const bool commit = !cancel && m_nEditItem != -1 && m_nEditSubItem != -1;
    ForgetEditor();
    if (editor == nullptr) {
        return;
    }
    if (commit) {
        commitData(editor);
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CTextureListCtrl::ForgetEditor() {
    m_edit = nullptr;
    m_nEditItem = -1;
    m_nEditSubItem = -1;
}

bool CTextureListCtrl::PreTranslateMessage(QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EndEdit(false);
        return true;
    case Qt::Key_Escape:
        EndEdit(true);
        return true;
    default:
        // Delete and the Control keys have no meaning of their own here; the page's filter lets
        // them through to the editor or the list.
        return false;
    }
}

void CTextureListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    EndEdit(false);
    if (!index.isValid()) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    m_nEditItem = index.row();
    m_nEditSubItem = index.column();
    if (index.column() == CTextureListModel::ColTexture) {
        OpenEditor(index);
    } else if (index.column() == CTextureListModel::ColSelect) {
        PickImageFile(index.row());
    }
}

void CTextureListCtrl::OpenEditor(const QModelIndex& index) {
    edit(index);
    if (m_edit != nullptr) {
        m_edit->setFocus();
        m_edit->show();
    }
}

void CTextureListCtrl::PickImageFile(int row) {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ImageFileDialog"));
    // Qt's own dialog matches the patterns without regard to case.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(FileDialogFilters(kImageFilter));
    if (dialog.exec() == QDialog::Accepted) {
        // Only the name counts; the folders it lay in are dropped.
        const QString path = dialog.selectedFiles().value(0);
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        SetItemText(row, m_strPrefix + name);
    }
    viewport()->update();
}

void CTextureListCtrl::mousePressEvent(QMouseEvent* event) {
    EndEdit(false);
    QTableView::mousePressEvent(event);
}

void CTextureListCtrl::resizeEvent(QResizeEvent* event) {
    EndEdit(false);
    QTableView::resizeEvent(event);
    ApplyColumnWidths();
}

void CTextureListCtrl::showEvent(QShowEvent* event) {
    // The widths are in place before the first paint, whatever size changes came before.
    ApplyColumnWidths();
    QTableView::showEvent(event);
}

void CTextureListCtrl::ApplyColumnWidths() {
    const int width = viewport()->width();
    setColumnWidth(CTextureListModel::ColNum, kNumWidth);
    setColumnWidth(CTextureListModel::ColTexture, std::max(0, width - kNumWidth - kSelectWidth));
    setColumnWidth(CTextureListModel::ColSelect, kSelectWidth);
}

void CTextureListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint) {
    // Losing the focus ends an edit here, after the delegate committed it; an edit never moves
    // on to another cell.
    if (editor == m_edit) {
        ForgetEditor();
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}
