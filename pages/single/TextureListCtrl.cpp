#include "TextureListCtrl.h"

#include "CellToolTip.h"
#include "InPlaceEditDelegate.h"
#include "Log.h"
#include "NewTexturePath.h"
#include "PathPicker.h"
#include "TextBytes.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>

#include <algorithm>

namespace {

// Widths of the Num and Select columns; Texture takes the rest of the client width.
constexpr int kNumWidth = 40;
constexpr int kSelectWidth = 50;

// Makes the in-place editor of the Texture cells and lays it over the Texture column.
class CTextureEditDelegate : public CInPlaceEditDelegate {
public:
    explicit CTextureEditDelegate(CTextureListCtrl* list)
        : CInPlaceEditDelegate(list, QStringLiteral("Texture path")), m_pList(list) {}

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
        return CInPlaceEditDelegate::eventFilter(editor, event);
    }

private:
    CTextureListCtrl* m_pList;
};

} // namespace

const char* const CTextureListCtrl::kImageFilter =
    "All Formats (*.dds; *.tga; *.jpg; *.png; *.bmp)|*.dds; *.tga; *.jpg; *.png; *.bmp|"
    "Direct Draw Surface (*.dds)|*.dds|Targa (*.tga)|*.tga|JPEG (*.jpg)|*.jpg|"
    "Portable Network Graphic (*.png)|*.png|Bitmap (*.bmp)|*.bmp|All Files (*.*)|*.*|";

CTextureListCtrl::CTextureListCtrl(QWidget* parent) : CInPlaceListView(parent), m_model(this) {
    setAccessibleName(QStringLiteral("Textures"));
    setModel(&m_model);
    setItemDelegateForColumn(CTextureListModel::ColTexture, new CTextureEditDelegate(this));
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    // The columns always fill the client width, so the list never scrolls sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setMinimumSectionSize(0);
    FitColumns();
}

void CTextureListCtrl::SetTextures(QStringList texts) {
    EndEdit(true);
    m_model.SetTexts(std::move(texts));
}

void CTextureListCtrl::DeleteAllItems() {
    EndEdit(true);
    m_model.Clear();
}

void CTextureListCtrl::OpenCell(const QModelIndex& index) {
    if (index.column() == CTextureListModel::ColTexture) {
        OpenEditor(index);
    } else if (index.column() == CTextureListModel::ColSelect) {
        PickImageFile(index.row());
    }
}

QModelIndex CTextureListCtrl::KeyboardCell(const QModelIndex& current) const {
    if (current.isValid() && current.column() == CTextureListModel::ColNum) {
        return current.siblingAtColumn(CTextureListModel::ColTexture);
    }
    return current;
}

void CTextureListCtrl::OpenEditor(const QModelIndex& index) {
    edit(index);
    if (QLineEdit* editor = TextEditor()) {
        editor->setFocus();
        editor->show();
    }
}

void CTextureListCtrl::PickImageFile(int row) {
    const QString path =
        PickFile(this, "ImageFileDialog", FileDialogMode::Open, kImageFilter, QString());
    if (!path.isEmpty()) {
        // Only the name counts; the folders it lay in are dropped.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // The name is the system's (UTF-8), so it is checked, and shown, as a name.
        const std::string nameBytes = NameBytes(name);
        const std::string nameProblem =
            NewTexturePathProblem("The name of the image file \"" + nameBytes + "\"", nameBytes);
        if (!nameProblem.empty()) {
            LogPrintf("%s!\n", nameProblem.c_str());
        } else if (CheckNewTexturePath("The prefix", TextureBytes(m_strPrefix))) {
            SetItemText(row, m_strPrefix + name);
        }
    }
    viewport()->update();
}

QString CTextureListCtrl::CellToolTip(const QModelIndex& index) const {
    if (index.column() != CTextureListModel::ColTexture) {
        return {};
    }
    QStringList lines;
    if (const QString cut = CutCellText(*this, index); !cut.isEmpty()) {
        lines.append(cut);
    }
    if (const QString replaced = index.data(Qt::ToolTipRole).toString(); !replaced.isEmpty()) {
        lines.append(replaced);
    }
    return lines.join(QLatin1Char('\n'));
}

bool CTextureListCtrl::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return CInPlaceListView::viewportEvent(event);
    }
    auto* help = static_cast<QHelpEvent*>(event);
    return ShowCellToolTip(*this, help, CellToolTip(indexAt(help->pos())));
}

void CTextureListCtrl::showEvent(QShowEvent* event) {
    // The widths are in place before the first paint, whatever size changes came before.
    FitColumns();
    CInPlaceListView::showEvent(event);
}

void CTextureListCtrl::FitColumns() {
    const int width = viewport()->width();
    setColumnWidth(CTextureListModel::ColNum, kNumWidth);
    setColumnWidth(CTextureListModel::ColTexture, std::max(0, width - kNumWidth - kSelectWidth));
    setColumnWidth(CTextureListModel::ColSelect, kSelectWidth);
}
