#pragma once
// The three pages of the new-bitmap sheet: the file name, the colour format and the
// resolution. They only collect values; the New command reads them from the page objects
// after the sheet closes and does all checking itself.

#include "newbitmap/propertypage.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;

// The text of an unsigned decimal number as the resolution edits accept it: blanks or tabs
// around, an optional "+", digits, at most 4294967295. Nothing for anything else.
std::optional<std::uint32_t> ParseUnsignedText(const QString& text);

// Dialog 137, "Filename".
class CFilenamePage : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int kMaxNameLength = 128;

    CFilenamePage();

    QString m_newName;

    QLineEdit* NameEdit() const { return m_pEditName; }

protected:
    void MakeControls(const CDluConverter& dlu) override;
    bool DoDataExchange(bool saveAndValidate) override;

private:
    QLineEdit* m_pEditName = nullptr;
};

// Dialog 135, "Color": five radio buttons, of which the first and the last stay disabled.
class CColorPage : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int kButtonCount = 5;

    CColorPage();

    int m_colorIndex = 3;

    QRadioButton* Button(int index) const { return m_buttons[static_cast<std::size_t>(index)]; }
    void OnInitDialog() override;
    QWidget* FirstControl() const override;

protected:
    void MakeControls(const CDluConverter& dlu) override;
    bool DoDataExchange(bool saveAndValidate) override;

private:
    std::array<QRadioButton*, kButtonCount> m_buttons{};
    QButtonGroup* m_pGroup = nullptr;
};

// Dialog 132, "Resolution": a list of preset resolutions and "Customize", which lets the
// user type X and Y.
class CResolutionPage : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int kCustomizeIndex = 4;
    // The dots per inch of the presets, by their index in the list.
    static constexpr std::array<std::uint32_t, 4> kPresetDpi{75, 100, 200, 300};

    CResolutionPage();

    int m_resolutionIndex = 2;
    std::uint32_t m_xDpi = 200;
    std::uint32_t m_yDpi = 200;

    QComboBox* ResolutionCombo() const { return m_pComboResolution; }
    QLineEdit* XEdit() const { return m_pEditX; }
    QLineEdit* YEdit() const { return m_pEditY; }

    void OnInitDialog() override;
    // The user picked an entry of the list (the same one again counts too).
    void OnSelchangeResolution();

protected:
    void MakeControls(const CDluConverter& dlu) override;
    bool DoDataExchange(bool saveAndValidate) override;

private:
    QComboBox* m_pComboResolution = nullptr;
    QLineEdit* m_pEditX = nullptr;
    QLineEdit* m_pEditY = nullptr;
};
