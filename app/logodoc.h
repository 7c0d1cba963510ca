#pragma once
// The program's single document. It holds no data of its own: it is where the four panes
// find each other (each stores itself here when it is created) and it owns the private
// drag-and-drop format with which a bitmap travels from the file list to the logo list.

#include "platform/commands.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

class CBmpView;
class CTView;
class CLView;
class CVirtualList;

// The MIME type that carries "Bootcrest Format"; set by the first document constructed.
extern QString g_cfLogo;

// The drag block: exactly 256 bytes, the file's full path NUL-terminated from byte 0.
inline constexpr int kLogoDragBlockSize = 256;

// The block for `path`, or nothing when the path does not fit (255 bytes at most).
std::optional<QByteArray> MakeLogoDragBlock(const std::string& path);
// The path at the start of a block; nothing when the block is not one of ours.
std::optional<std::string> ReadLogoDragBlock(const QByteArray& block);

class CLogoDoc : public QObject, public CCmdTarget {
    Q_OBJECT
public:
    explicit CLogoDoc(QObject* parent = nullptr);

    // The panes; null until that pane has been created.
    CBmpView* m_pBmpView = nullptr;
    CTView* m_pTreeView = nullptr;
    CLView* m_pListView = nullptr;
    CVirtualList* m_pLogoList = nullptr;
    // The pane whose selection the preview and the status bar show now; null when they
    // show nothing. A pane that loses its selection empties them only while it is this one.
    QPointer<QWidget> m_pShownSelection;

    const QString& GetTitle() const { return m_title; }
    void SetTitle(const QString& title);

    // The document's command: File > New (57600) makes a new blank bitmap in the folder
    // selected in the tree. It reaches the document before the application, so the
    // document itself is never replaced.
    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;
    void OnFileNew();

Q_SIGNALS:
    void titleChanged(const QString& title);

private:
    QString m_title;
};
