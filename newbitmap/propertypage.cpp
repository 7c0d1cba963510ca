/*
 * Base of the sheet's pages. Controls are made lazily, once, in dialog units of the page's current
 * font. Every data exchange goes through UpdateData, which makes the controls first, so
 * DoDataExchange never runs on a page without controls.
 */
#include "newbitmap/propertypage.h"

#include "newbitmap/scalefont.h"
#include "platform/messagebox.h"

#include <QLineEdit>

CPropertyPage::CPropertyPage(int templateId, const QString& caption, int width, int height,
                             const QString& face, int pointSize)
    : m_templateId(templateId), m_caption(caption), m_templateWidth(width),
      m_templateHeight(height), m_fontFace(face), m_fontPointSize(pointSize)
{
    setObjectName(caption);
}

QSize CPropertyPage::TemplateSize() const
{
    // Reads the font at call time, so the result follows any rescaling of the page's font.
    return CDluConverter(font()).Rect(0, 0, m_templateWidth, m_templateHeight).size();
}

void CPropertyPage::CreateControls()
{
    if (m_bControlsCreated)
        return;
    // Set before MakeControls runs, so a call back into CreateControls from it returns at once.
    m_bControlsCreated = true;
    MakeControls(CDluConverter(font()));
}

void CPropertyPage::OnInitDialog()
{
    CreateControls();
    UpdateData(false);
}

bool CPropertyPage::UpdateData(bool saveAndValidate)
{
    CreateControls();
    return DoDataExchange(saveAndValidate);
}

QWidget* CPropertyPage::FirstControl() const
{
    // Only direct children are searched, in child order. The first that is enabled and takes Tab
    // focus wins, or nullptr when none does.
    for (QObject* object : children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
            return widget;
    }
    return nullptr;
}

bool CPropertyPage::FailOn(QLineEdit* edit, const QString& message)
{
    platform::AppMessageBox(message, platform::MbButtons::Ok);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    // Returns false so that DoDataExchange can end with return FailOn(...).
    return false;
}
