#pragma once
// One page of a tabbed option sheet (CMySheet). A page holds its values in plain members
// that outlive the sheet's window; its controls show them. The data exchange copies the
// members into the controls when the sheet opens and back, checked, when the user leaves
// the page or presses OK. A value the exchange refuses keeps the user on the page.

#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>

class CDluConverter;
class QLineEdit;

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    // `templateId` and `caption` as the page's dialog template has them; the template is
    // `width` x `height` dialog units and names the font `face` at `pointSize` points.
    CPropertyPage(int templateId, const QString& caption, int width, int height,
                  const QString& face, int pointSize);

    int TemplateId() const { return m_templateId; }
    const QString& Caption() const { return m_caption; }
    const QString& TemplateFontFace() const { return m_fontFace; }
    int TemplateFontPointSize() const { return m_fontPointSize; }
    // The template's size in pixels of the page's present font.
    QSize TemplateSize() const;

    // Makes the controls at their template positions, in dialog units of the page's present
    // font. Done once; the sheet calls it before it rescales the page.
    void CreateControls();
    bool HasControls() const { return m_bControlsCreated; }

    // Each time the sheet opens: the controls' states from the template, then the members
    // shown in the controls.
    virtual void OnInitDialog();
    // Copies the members into the controls (false) or the controls into the members (true).
    // False when a control's text is refused; the message has been shown and that control
    // has the focus.
    bool UpdateData(bool saveAndValidate);
    // The page is left (another tab, or OK): its values are taken and checked.
    virtual bool OnKillActive() { return UpdateData(true); }
    // The control that gets the focus when the sheet opens on this page.
    virtual QWidget* FirstControl() const;

protected:
    virtual void MakeControls(const CDluConverter& dlu) = 0;
    virtual bool DoDataExchange(bool saveAndValidate) = 0;

    // For DoDataExchange: refuses the text of `edit` with `message` and puts the user there.
    bool FailOn(QLineEdit* edit, const QString& message);

private:
    int m_templateId;
    QString m_caption;
    int m_templateWidth;
    int m_templateHeight;
    QString m_fontFace;
    int m_fontPointSize;
    bool m_bControlsCreated = false;
};
