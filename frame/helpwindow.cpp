#include "frame/helpwindow.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

CHelpWindow::CHelpWindow(const QUrl& helpFile, QWidget* parent)
    : QDialog(parent), m_pBrowser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Bootcrest Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Links to other pages of the help open here; links out of it go to the desktop.
    m_pBrowser->setOpenExternalLinks(true);
    m_pBrowser->setSource(helpFile);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pBrowser);
    layout->addWidget(buttons);
    // Wide enough for the help's lines and most of a page.
    const QFontMetrics metrics = fontMetrics();
    resize(metrics.averageCharWidth() * 90, metrics.lineSpacing() * 36);
    m_pBrowser->setFocus();
}
