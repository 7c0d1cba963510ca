/*
 * Builds the three pages' controls at dialog-unit rectangles and moves values between those
 * controls and the pages' public members through DoDataExchange. With false, the controls are
 * filled from the members; with true, the members are read back from the controls. The colour and
 * resolution pages create their controls, then let the base OnInitDialog load the members, then
 * set the enabled states. On the resolution page, a preset picked by the user writes both
 * resolution members and refills the edits. ParseUnsignedText is the only check the resolution
 * edits get here.
 */
#include "newbitmap/newbitmappages.h"

#include "newbitmap/scalefont.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Every page's template: 171 x 93 dialog units in 10-point Arial.
constexpr int kPageWidth = 171;
constexpr int kPageHeight = 93;
const QString kPageFontFace = QStringLiteral("Arial");
constexpr int kPageFontPointSize = 10;

const QString kPositiveIntegerMessage = QStringLiteral("Please enter a positive integer.");

// The label is parented to `parent` and placed at `rect`; callers that need no buddy ignore the
// result.
QLabel* MakeStatic(QWidget* parent, const QString& text, const QRect& rect)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(rect);
    return label;
}

} // namespace

// For example, " +42\t" gives 42, "0" gives 0 (the New command rejects zero later), while "", " +
// ", "-1", "12a", "1 2" and "4294967296" give nothing.
std::optional<std::uint32_t> ParseUnsignedText(const QString& text)
{
    int pos = 0;
    const int end = static_cast<int>(text.size());
    // Only spaces and tabs count as blanks.
    auto isBlank = [&](int i) { return text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'); };
    while (pos < end && isBlank(pos))
        ++pos;
    if (pos < end && text[pos] == QLatin1Char('+'))
        ++pos;
    std::uint64_t value = 0;
    const int firstDigit = pos;
    while (pos < end && text[pos] >= QLatin1Char('0') && text[pos] <= QLatin1Char('9')) {
        value = value * 10 + static_cast<std::uint64_t>(text[pos].unicode() - u'0');
        // The value is at most 4294967295 before each step, so value * 10 + 9 cannot wrap the
        // 64-bit sum.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        ++pos;
    }
    if (pos == firstDigit)
        return std::nullopt;
    while (pos < end && isBlank(pos))
        ++pos;
    // Anything left after the trailing blanks, such as a second number, makes the text invalid.
    if (pos != end)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// ---------------------------------------------------------------------------------------

CFilenamePage::CFilenamePage()
    : CPropertyPage(137, QStringLiteral("Filename"), kPageWidth, kPageHeight, kPageFontFace,
                    kPageFontPointSize)
{
}

void CFilenamePage::MakeControls(const CDluConverter& dlu)
{
    MakeStatic(this, QStringLiteral("Input filename:"), dlu.Rect(13, 33, 121, 8));
    m_pEditName = new QLineEdit(this);
    m_pEditName->setObjectName(QStringLiteral("1004"));
    // The edit accepts at most kMaxNameLength characters of typing.
    m_pEditName->setMaxLength(kMaxNameLength);
    m_pEditName->setGeometry(dlu.Rect(50, 47, 108, 12));
}

bool CFilenamePage::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate)
        m_newName = m_pEditName->text();
    else
        m_pEditName->setText(m_newName.left(kMaxNameLength));
    return true;
}

// ---------------------------------------------------------------------------------------

CColorPage::CColorPage()
    : CPropertyPage(135, QStringLiteral("Color"), kPageWidth, kPageHeight, kPageFontFace,
                    kPageFontPointSize)
{
}

void CColorPage::MakeControls(const CDluConverter& dlu)
{
    struct ButtonDef {
        const char* text;
        int x, y, width, height;
    };
    // Button i has group id i, the same index that m_colorIndex holds and NewBitmapFormatFor
    // takes.
    static constexpr ButtonDef defs[kButtonCount] = {
        {"Black and Whilte", 26, 19, 110, 10},
        {"16 Colors Gray (640 X 464)", 26, 30, 131, 10},
        {"256 Colors Gray (640 X 480)", 26, 41, 138, 10},
        {"256 Colors (640 X 480)", 26, 52, 138, 10},
        {"True Color-24 bits", 26, 63, 119, 10},
    };
    m_pGroup = new QButtonGroup(this);
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonDef& def = defs[i];
        auto* button = new QRadioButton(QString::fromLatin1(def.text), this);
        button->setObjectName(QString::number(1005 + i));
        button->setGeometry(dlu.Rect(def.x, def.y, def.width, def.height));
        m_pGroup->addButton(button, i);
        m_buttons[static_cast<std::size_t>(i)] = button;
    }
}

void CColorPage::OnInitDialog()
{
    CreateControls();
    // The template's states: only the 16-colour and the two 256-colour formats are offered.
    for (int i = 0; i < kButtonCount; ++i)
        Button(i)->setEnabled(i != 0 && i != kButtonCount - 1);
    CPropertyPage::OnInitDialog();
}

QWidget* CColorPage::FirstControl() const
{
    QAbstractButton* checked = m_pGroup ? m_pGroup->checkedButton() : nullptr;
    // Focus goes to the checked button when it can take it: with the default index 3, that is "256
    // Colors (640 X 480)".
    if (checked && checked->isEnabled())
        return checked;
    return CPropertyPage::FirstControl();
}

bool CColorPage::DoDataExchange(bool saveAndValidate)
{
    if (saveAndValidate) {
        m_colorIndex = m_pGroup->checkedId(); // -1 when none is checked
        return true;
    }
    // Check the member's button; an index outside the group leaves every button clear.
    m_pGroup->setExclusive(false);
    for (int i = 0; i < kButtonCount; ++i)
        Button(i)->setChecked(i == m_colorIndex);
    m_pGroup->setExclusive(true);
    return true;
}

// ---------------------------------------------------------------------------------------

CResolutionPage::CResolutionPage()
    : CPropertyPage(132, QStringLiteral("Resolution"), kPageWidth, kPageHeight, kPageFontFace,
                    kPageFontPointSize)
{
}

void CResolutionPage::MakeControls(const CDluConverter& dlu)
{
    MakeStatic(this, QStringLiteral("Resolution"), dlu.Rect(17, 20, 45, 10));
    m_pComboResolution = new QComboBox(this);
    m_pComboResolution->setObjectName(QStringLiteral("1006"));
    // Entries 0 to 3 match kPresetDpi by index, and entry 4 is kCustomizeIndex.
    m_pComboResolution->addItems({QStringLiteral("75 x 75 dpi"), QStringLiteral("100 x 100 dpi"),
                                  QStringLiteral("200 x 200 dpi "), QStringLiteral("300 x 300 dpi"),
                                  QStringLiteral("Customize")});
    SetComboDroppedRect(m_pComboResolution, dlu.Rect(66, 20, 86, 57));
    QLabel* labelX = MakeStatic(this, QStringLiteral("X(&X):"), dlu.Rect(41, 43, 21, 10));
    QLabel* labelY = MakeStatic(this, QStringLiteral("Y(&Y):"), dlu.Rect(40, 61, 25, 10));
    m_pEditX = new QLineEdit(this);
    m_pEditX->setObjectName(QStringLiteral("1007"));
    m_pEditX->setGeometry(dlu.Rect(67, 40, 40, 12));
    m_pEditY = new QLineEdit(this);
    m_pEditY->setObjectName(QStringLiteral("1008"));
    m_pEditY->setGeometry(dlu.Rect(68, 60, 40, 12));
    // With the buddies set, the "&X" and "&Y" mnemonics move focus to the edits.
    labelX->setBuddy(m_pEditX);
    labelY->setBuddy(m_pEditY);

    // Only the user's choices count; setting the index from the members does not.
    connect(m_pComboResolution, &QComboBox::activated, this,
            [this](int) { OnSelchangeResolution(); });
}

void CResolutionPage::OnInitDialog()
{
    CreateControls();
    CPropertyPage::OnInitDialog();
    // The edits are enabled only while "Customize" is chosen: disabled at first, as the
    // template has them, and enabled again when the sheet comes back with the user's own
    // entries to correct.
    const bool custom = m_resolutionIndex == kCustomizeIndex;
    m_pEditX->setEnabled(custom);
    m_pEditY->setEnabled(custom);
}

void CResolutionPage::OnSelchangeResolution()
{
    // Choosing "Customize" enables the edits and keeps the values already in them.
    m_resolutionIndex = m_pComboResolution->currentIndex();
    if (m_resolutionIndex == kCustomizeIndex) {
        m_pEditX->setEnabled(true);
        m_pEditY->setEnabled(true);
        return;
    }
    m_pEditX->setEnabled(false);
    m_pEditY->setEnabled(false);
    // Picking index 1, for example, sets both members to 100; an index of -1 leaves the members as
    // they were.
    if (m_resolutionIndex >= 0 && m_resolutionIndex < static_cast<int>(kPresetDpi.size())) {
        m_xDpi = kPresetDpi[static_cast<std::size_t>(m_resolutionIndex)];
        m_yDpi = m_xDpi;
    }
    // The disabled edits are then refilled so that they show the preset.
    UpdateData(false);
}

bool CResolutionPage::DoDataExchange(bool saveAndValidate)
{
    if (!saveAndValidate) {
        m_pComboResolution->setCurrentIndex(m_resolutionIndex);
        // The edits always show the members, also while a preset keeps them disabled.
        m_pEditX->setText(QString::number(m_xDpi));
        m_pEditY->setText(QString::number(m_yDpi));
        return true;
    }
    // The edits are parsed whether or not they are enabled; under a preset they hold the preset's
    // numbers.
    m_resolutionIndex = m_pComboResolution->currentIndex();
    const std::optional<std::uint32_t> x = ParseUnsignedText(m_pEditX->text());
    // A bad X stops the exchange before Y is read; values already read, such as the index, stay
    // set. Zero passes here and is rejected by the New command.
    if (!x)
        return FailOn(m_pEditX, kPositiveIntegerMessage);
    m_xDpi = *x;
    const std::optional<std::uint32_t> y = ParseUnsignedText(m_pEditY->text());
    if (!y)
        return FailOn(m_pEditY, kPositiveIntegerMessage);
    m_yDpi = *y;
    return true;
}
