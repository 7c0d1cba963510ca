#pragma once
// The logo list pane: one row per entry of the logo store, with its display name, whether it
// fits the BIOS, its stored path, its compressed size and which logo it is for (the
// full-screen logo, or the small EPA logo when it has that logo's size). It owns the store's lifetime
// (purged and loaded when the pane is made, reloaded after every change, released when it
// goes), takes bitmaps dropped from the file list, and runs "Update" on the selected row.

#include "bios/pipelineengine.h"
#include "platform/commands.h"

#include <QIcon>
#include <QTableWidget>
#include <string>

class CLogoDoc;
class QMenu;
class QMimeData;

// What a drag over the list may do: nothing without the private format; with it, a move
// when Alt alone is held, else a copy. Either way the bitmap is only added to the list.
Qt::DropAction LogoDropAction(bool offersLogoFormat, Qt::KeyboardModifiers keys);

// The picture file that a drag from outside carries: the one local file of its URLs, when
// its name is that of a picture Qt reads; "" otherwise.
std::string DroppedPicturePath(const QMimeData* data);

// The text of the list's Logo column: which logo a row is for ("Full", "EPA"), and its tool
// tip in whole words.
QString LogoKindText(LogoKind logo);
QString LogoKindTip(LogoKind logo);

// The row images: 0 a cross (does not fit), 1 a tick (fits).
QIcon LogoListImage(int index);

class CVirtualList : public QTableWidget, public CCmdTarget {
    Q_OBJECT
public:
    // The command numbers this pane handles.
    static constexpr int kIdUpdate = 32782;
    static constexpr int kIdRecheckBitmap = 32783;
    static constexpr int kIdRemoveFromList = 32784;
    static constexpr int kIdGotoPhysicalPath = 32785;
    static constexpr int kIdMakeItFit = 32802; // the New Logo dialog on the row's bitmap

    static constexpr QRgb kTextBackground = qRgb(255, 255, 223);

    // Purges duplicate link files, loads the store, fills the rows and stores itself in the
    // document's `m_pLogoList`.
    explicit CVirtualList(CLogoDoc* document, QWidget* parent = nullptr);
    // Releases the store.
    ~CVirtualList() override;

    CLogoDoc* GetDocument() const { return m_pDocument; }

    // Measures a bitmap (absolute path) and adds it; the file list's "Add to list" and a drop
    // end here.
    void AddToList(const std::string& bitmapPath);
    // Reloads the store and fills every row again; the selection is not kept.
    void RefreshList();
    // After the board's form or space changed (the board queried again): measures again the
    // rows measured under another board (RemeasureLogoList) and fills every row again.
    void RemeasureRows();

    // Why row `row` shows "No", as its tool tip and the status bar say; empty for "Yes".
    QString GetRowReason(int row) const;

    // The selected row, or -1.
    int GetSelectedRow() const;
    // The row the context menu was last opened on; its commands act on it.
    int GetContextItem() const { return m_contextItem; }

    // The "Virtual" popup with its commands (each action's data is its command number).
    QMenu* CreateContextMenu(QWidget* parent);

    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void InsertColumns();
    void FillList();
    void ConfirmRemove(int row);
    void OnItemChanged(int row);
    // Empties the preview and the status bar when they show this list's selection.
    void ForgetShownSelection();
    void ShowRowReason(int row);
    void OnBiosUpdate();
    void OnRecheckBitmap();
    void OnRemoveFromList();
    void OnGotoPhysicalPath();
    void OnMakeItFit();
    bool IsRow(int row) const;
    // A row whose picture fits the board, so that Update may write it.
    bool IsUpdatable(int row) const;

    CLogoDoc* m_pDocument;
    int m_contextItem = -1;
    QIcon m_imageList[2];
};
