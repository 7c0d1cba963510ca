#pragma once
// The one model behind the file list's four view styles: a row per subfolder and per
// bitmap of the listed folder. A row keeps only its record; names, icons, sizes, image
// properties are computed when a view asks for them.

#include "browser/itemdata.h"

#include <QAbstractTableModel>
#include <memory>
#include <string>
#include <vector>

class CFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColName, ColSize, ColProperties, ColDescription, ColumnCount };

    explicit CFileListModel(QObject* parent = nullptr);
    ~CFileListModel() override;

    // Lists `folder`, the folder of the tree node `record`: its qualifying folders and its
    // plain files with a bitmap's name, sorted. False, with no rows, when the icon lists
    // cannot be had.
    bool ShowFolder(const TreeItemData& record, const ShellFolderPtr& folder);
    void Clear();

    const ListItemData* Row(int row) const;
    bool IsFolderRow(int row) const;
    // The absolute list of a row (the listed folder's list and the row's item); null for a
    // row that does not exist.
    IdListPtr RowAbsoluteId(int row) const;
    // The file-system path of a row; empty when it has none.
    std::string RowPath(int row) const;
    // The display name of a row; empty when it cannot be had.
    QString RowName(int row) const;
    int RowIcon(int row) const;
    // The folder being listed (its absolute list); null before the first fill.
    LPCITEMIDLIST FolderId() const { return m_folderId.get(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool AddFolderItems(const ShellFolderPtr& folder);

    IdListPtr m_folderId;
    std::vector<std::unique_ptr<ListItemData>> m_rows;
};
