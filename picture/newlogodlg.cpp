/*
 * Turns one picture into a logo bitmap inside a dialog whose controls start background jobs. Each
 * change reaches RequestPreview or FitToBoard, and Start copies the controls into a Job so the
 * worker thread reads no widget. The worker places the picture, reusing the last quantizer when
 * its CanvasKey still matches. It then makes an EPA logo, or measures or fits a full-screen one,
 * and posts an Outcome back through a queued call to OnJobDone on the dialog's thread. OnJobDone
 * stores the canvas and result, refreshes the panes and starts one follow-up job if settings
 * changed meanwhile; m_bSettingControls stops the code's own control updates from starting jobs.
 */
#include "picture/newlogodlg.h"

#include "library/formatthousands.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// FormatThousands takes a 32-bit value, so larger counts are clamped first; 3,000,000,000 would be
// shown as 2,147,483,647.
QString Bytes(std::int64_t n)
{
    return QString::fromStdString(FormatThousands(static_cast<std::int32_t>(
        std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX))));
}

// The temporary QPainter draws the outline with its default one-pixel pen and is destroyed at the
// end of that statement, so painting has ended before the pixmap becomes the icon.
QIcon Swatch(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    QPainter(&pixmap).drawRect(0, 0, 15, 15);
    return QIcon(pixmap);
}

} // namespace

// A snapshot of everything the worker needs, taken on the dialog's thread, so the thread reads no
// widget or member that the dialog may change while it runs.
struct CNewLogoDlg::Job {
    QImage picture;
    CanvasKey key;
    std::optional<EpaPictureSettings> epa;
    std::optional<CanvasKey> quantizerKey;
    std::shared_ptr<CLogoQuantizer> quantizer;
    QuantizeSettings settings;
    bool fit = false;
    std::int64_t space = 0;
    std::string dir;
};

// What the worker hands back: the quantizer it used, reused or newly made, together with the key
// that quantizer's canvas was placed for.
struct CNewLogoDlg::Outcome {
    CanvasKey key;
    std::shared_ptr<CLogoQuantizer> quantizer;
    FitResult result;
    bool fit = false;
};

CNewLogoDlg::CNewLogoDlg(const QImage& picture, const QString& pictureName,
                         const std::vector<LogoTarget>& targets, std::int64_t space,
                         std::string dir, const QString& fileName, QWidget* parent)
    : QDialog(parent), m_picture(picture), m_space(space), m_dir(std::move(dir))
{
    setWindowTitle(QStringLiteral("New Logo from Picture - %1").arg(pictureName));

    // The two pictures side by side.
    auto makeView = [this](const QString& title, QScrollArea** area, QLabel** view) {
        auto* box = new QGroupBox(title, this);
        *area = new QScrollArea(box);
        *view = new QLabel;
        (*view)->setAlignment(Qt::AlignCenter);
        (*area)->setWidget(*view);
        (*area)->setAlignment(Qt::AlignCenter);
        (*area)->setMinimumSize(340, 260);
        (*area)->setWidgetResizable(true);
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(*area);
        return box;
    };
    auto* views = new QHBoxLayout;
    views->addWidget(makeView(QStringLiteral("Picture"), &m_pPictureArea, &m_pPictureView));
    views->addWidget(makeView(QStringLiteral("Logo"), &m_pLogoArea, &m_pLogoView));
    m_pActualSize = new QCheckBox(QStringLiteral("&Actual size (1:1)"), this);

    // The settings.
    m_pLogo = new QComboBox(this);
    // The full-screen logo is always item 0; OfferEpaLogo appends EPA items from index 1, which
    // ChosenEpaLogo maps to m_epaLogos[index - 1].
    m_pLogo->addItem(QStringLiteral("Full-screen logo"));
    m_pLogo->setToolTip(QStringLiteral("The full-screen logo, or the small EPA logo the BIOS draws at the top "
                                       "right of its power-on screen"));
    m_pTarget = new QComboBox(this);
    // Each item carries its LogoTarget as an int, which CurrentTarget reads back.
    for (LogoTarget target : targets)
        m_pTarget->addItem(TargetName(target), int(target));
    m_pPlacement = new QComboBox(this);
    m_pPlacement->addItem(QStringLiteral("Fit inside"), int(Placement::Fit));
    m_pPlacement->addItem(QStringLiteral("Fill and crop"), int(Placement::Fill));
    m_pPlacement->addItem(QStringLiteral("Stretch"), int(Placement::Stretch));
    m_pBackground = new QPushButton(QStringLiteral("&Background..."), this);
    m_pBackground->setToolTip(QStringLiteral("The colour around a picture that does not fill the logo"));
    m_pColours = new QSpinBox(this);
    // m_pTarget is already filled here, so the colour range follows the first target, or Colours16
    // when no targets were given.
    m_pColours->setRange(2, TargetSpec(CurrentTarget()).maxColours);
    m_pColours->setValue(m_pColours->maximum());
    m_pDither = new QSlider(Qt::Horizontal, this);
    m_pDither->setRange(0, 100);
    m_pDither->setValue(100);
    m_pDither->setPageStep(25);
    m_pDitherText = new QLabel(this);
    m_pDitherText->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("100 %")));
    m_pPosterize = new QSpinBox(this);
    m_pPosterize->setRange(0, 4);
    m_pPosterize->setToolTip(QStringLiteral("Low bits dropped from each colour channel"));

    auto* grid = new QGridLayout;
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("&Logo:"), m_pLogo), 0, 0);
    grid->addWidget(m_pLogo, 0, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("&Target:"), m_pTarget), 1, 0);
    grid->addWidget(m_pTarget, 1, 1);
    grid->addWidget(label(QStringLiteral("&Placement:"), m_pPlacement), 1, 2);
    grid->addWidget(m_pPlacement, 1, 3);
    grid->addWidget(m_pBackground, 1, 4, 1, 2);
    grid->addWidget(label(QStringLiteral("&Colours:"), m_pColours), 2, 0);
    grid->addWidget(m_pColours, 2, 1);
    grid->addWidget(label(QStringLiteral("&Dithering:"), m_pDither), 2, 2);
    auto* ditherRow = new QHBoxLayout;
    ditherRow->addWidget(m_pDither);
    ditherRow->addWidget(m_pDitherText);
    grid->addLayout(ditherRow, 2, 3);
    grid->addWidget(label(QStringLiteral("P&osterize:"), m_pPosterize), 2, 4);
    grid->addWidget(m_pPosterize, 2, 5);
    grid->setColumnStretch(3, 1);

    // The size against the space.
    m_pFit = new QPushButton(QStringLiteral("&Fit to the board"), this);
    m_pFit->setToolTip(QStringLiteral("Find the best-looking settings whose compressed size fits the "
                                      "board's logo space"));
    m_pMeter = new QProgressBar(this);
    // The lower bound of 1 keeps the range from being 0 to 0, which QProgressBar shows as a busy
    // indicator; the upper bound fits the int the bar takes.
    m_pMeter->setRange(0, int(std::clamp<std::int64_t>(m_space, 1, INT32_MAX)));
    m_pMeter->setValue(0);
    m_pMeter->setTextVisible(true);
    m_pSizeText = new QLabel(this);
    m_pSizeText->setWordWrap(true);
    auto* meterRow = new QHBoxLayout;
    meterRow->addWidget(m_pFit);
    meterRow->addWidget(m_pMeter, 1);

    // Where it goes.
    m_pName = new QLineEdit(fileName, this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(label(QStringLiteral("File &name:"), m_pName));
    nameRow->addWidget(m_pName, 1);
    nameRow->addWidget(new QLabel(QStringLiteral(".bmp"), this));

    m_pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(views, 1);
    layout->addWidget(m_pActualSize);
    layout->addLayout(grid);
    layout->addLayout(meterRow);
    layout->addWidget(m_pSizeText);
    layout->addLayout(nameRow);
    layout->addWidget(m_pButtons);

    // SetBackground only sets the colour and the swatch, so this starts no job; the first job is
    // started at the end of the constructor.
    SetBackground(BorderColour(m_picture));

    connect(m_pButtons, &QDialogButtonBox::accepted, this, &CNewLogoDlg::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &CNewLogoDlg::reject);
    connect(m_pActualSize, &QCheckBox::toggled, this, &CNewLogoDlg::ShowPictures);
    connect(m_pTarget, &QComboBox::currentIndexChanged, this, &CNewLogoDlg::OnTargetChanged);
    // Both choices change the colour limit and which controls apply, so both go through
    // OnTargetChanged.
    connect(m_pLogo, &QComboBox::currentIndexChanged, this, &CNewLogoDlg::OnTargetChanged);
    connect(m_pPlacement, &QComboBox::currentIndexChanged, this, &CNewLogoDlg::RequestPreview);
    connect(m_pBackground, &QPushButton::clicked, this, &CNewLogoDlg::ChooseBackground);
    connect(m_pColours, &QSpinBox::valueChanged, this, &CNewLogoDlg::RequestPreview);
    connect(m_pDither, &QSlider::valueChanged, this, &CNewLogoDlg::RequestPreview);
    connect(m_pPosterize, &QSpinBox::valueChanged, this, &CNewLogoDlg::RequestPreview);
    connect(m_pFit, &QPushButton::clicked, this, &CNewLogoDlg::FitToBoard);

    resize(800, 680);
    // The first preview starts here, so a job may already be running when the dialog is shown.
    RequestPreview();
}

// Destroying a std::thread that is still joinable calls std::terminate, and the thread captures
// this, so the destructor waits for any running job to end.
CNewLogoDlg::~CNewLogoDlg()
{
    // The job's answer is posted to this dialog; once it is gone, Qt drops it.
    if (m_worker.joinable())
        m_worker.join();
}

LogoTarget CNewLogoDlg::CurrentTarget() const
{
    // With no targets the combo is empty and has no item data, so Colours16 is used instead.
    return m_pTarget->count() ? LogoTarget(m_pTarget->currentData().toInt()) : LogoTarget::Colours16;
}

QuantizeSettings CNewLogoDlg::CurrentSettings() const
{
    QuantizeSettings settings;
    settings.colours = m_pColours->value();
    // The slider's 0 to 100 becomes 0.0 to 1.0, e.g. 25 gives 0.25.
    settings.dither = float(m_pDither->value()) / 100.0f;
    settings.posterize = m_pPosterize->value();
    return settings;
}

void CNewLogoDlg::SetBackground(const QColor& colour)
{
    m_background = colour;
    m_pBackground->setIcon(Swatch(colour));
}

void CNewLogoDlg::ChooseBackground()
{
    const QColor colour = QColorDialog::getColor(m_background, this, QStringLiteral("Background"));
    // QColorDialog::getColor returns an invalid colour when cancelled; an unchanged colour would
    // only repeat the last job.
    if (!colour.isValid() || colour == m_background)
        return;
    SetBackground(colour);
    RequestPreview();
}

void CNewLogoDlg::OfferEpaLogo(award::EpaForm form, QSize size)
{
    EpaPictureSettings settings;
    settings.form = form;
    settings.size = size;
    m_epaLogos.push_back(settings);
    // After the push the new item's index equals m_epaLogos.size(), which keeps the index - 1
    // mapping.
    m_pLogo->addItem(QStringLiteral("EPA logo (%1)").arg(EpaTargetName(settings)));
}

std::optional<EpaPictureSettings> CNewLogoDlg::ChosenEpaLogo() const
{
    const int index = m_pLogo->currentIndex();
    // Index 0 is the full-screen logo and -1 means no item; with two EPA logos offered, indices 1
    // and 2 give m_epaLogos[0] and [1].
    if (index < 1 || static_cast<std::size_t>(index) > m_epaLogos.size())
        return std::nullopt;
    EpaPictureSettings settings = m_epaLogos[static_cast<std::size_t>(index - 1)];
    // Form and size come from the offered entry; placement, background and dither come from the
    // current controls.
    settings.placement = Placement(m_pPlacement->currentData().toInt());
    settings.background = m_background;
    settings.dither = float(m_pDither->value()) / 100.0f;
    return settings;
}

void CNewLogoDlg::OnTargetChanged()
{
    // The EPA logo has its own form and size: 16 colours, nothing to fit or posterize.
    const bool epa = ChosenEpaLogo().has_value();
    m_pTarget->setEnabled(!epa);
    m_pColours->setEnabled(!epa);
    m_pPosterize->setEnabled(!epa);
    const int maxColours = epa ? 16 : TargetSpec(CurrentTarget()).maxColours;
    // Guards the setValue calls below so their valueChanged signals do not each start a job; the
    // single RequestPreview at the end starts one.
    m_bSettingControls = true;
    if (epa)
        m_pDither->setValue(int(std::lround(EpaPictureSettings().dither * 100.0f)));
    m_pColours->setMaximum(maxColours);
    // The colour count resets to the new maximum, e.g. 16 when an EPA logo is chosen.
    m_pColours->setValue(maxColours);
    m_bSettingControls = false;
    RequestPreview();
}

void CNewLogoDlg::RequestPreview()
{
    // The label is updated before the early returns, so it tracks the slider even while the code
    // itself sets it.
    m_pDitherText->setText(QStringLiteral("%1 %").arg(m_pDither->value()));
    if (m_bSettingControls)
        return;
    // Changes made while a job runs only mark the dialog dirty, so any number of them lead to one
    // job, which OnJobDone starts from the controls as they are then.
    if (m_bRunning) {
        m_bDirty = true;
        return;
    }
    Start(false);
}

void CNewLogoDlg::FitToBoard()
{
    if (m_bRunning) {
        // A pending fit wins over a plain preview in OnJobDone; m_bDirty also keeps IsBusy true
        // until the fit has run.
        m_bFitPending = true;
        m_bDirty = true;
        return;
    }
    Start(true);
}

void CNewLogoDlg::Start(bool fit)
{
    // A std::thread must not be assigned to while still joinable, or std::terminate is called.
    if (m_worker.joinable())
        m_worker.join(); // it has posted its answer and ended
    auto job = std::make_shared<Job>();
    job->picture = m_picture;
    // The canvas depends only on target, placement, background and the Logo choice; colours,
    // dither and posterize do not enter the key.
    job->key = {CurrentTarget(), Placement(m_pPlacement->currentData().toInt()), m_background.rgb(),
                m_pLogo->currentIndex()};
    job->epa = ChosenEpaLogo();
    // The worker gets its own shared_ptr copy, so the quantizer lives on even if m_quantizer is
    // replaced before the job ends.
    job->quantizer = m_quantizer;
    job->quantizerKey = m_quantizerKey;
    job->settings = CurrentSettings();
    job->fit = fit;
    job->space = m_space;
    job->dir = m_dir;

    // The job has just captured the current controls, so the older requests are met; changes made
    // from now on set the flags again.
    m_bRunning = true;
    m_bDirty = false;
    m_bFitPending = false;
    // Only Fit and OK are disabled; the other controls stay live and queue a follow-up job.
    SetControlsEnabled(false);
    m_pSizeText->setText(fit ? QStringLiteral("Searching for the best settings that fit...")
                             : QStringLiteral("Measuring..."));

    // The thread reaches the dialog only through the queued invokeMethod, which runs OnJobDone on
    // the dialog's own thread.
    m_worker = std::thread([this, job] {
        auto outcome = std::make_shared<Outcome>();
        outcome->key = job->key;
        outcome->fit = job->fit;
        outcome->quantizer = job->quantizer;
        // The picture is placed again when there is no quantizer yet or the key changed, e.g.
        // placement from Fit to Fill; changing only the colour count keeps the canvas.
        if (!outcome->quantizer || !job->quantizerKey || !(*job->quantizerKey == job->key)) {
            const LogoTargetSpec spec = TargetSpec(job->key.target);
            const QSize size = job->epa ? job->epa->size : QSize(spec.width, spec.height);
            outcome->quantizer = std::make_shared<CLogoQuantizer>(
                PlacePicture(job->picture, size, job->key.placement, QColor::fromRgb(job->key.background)));
        }
        if (job->epa) {
            // The EPA logo is small and its room is the chain's free run, which the board's
            // image tells: it is made, not measured.
            FitResult& r = outcome->result;
            // MakeEpaLogo fills r.error when it fails, and ShowResult shows that text when the
            // logo is null.
            r.logo = MakeEpaLogo(job->picture, *job->epa, &r.error);
            r.settings.colours = 16;
            r.settings.dither = job->epa->dither;
            if (!r.logo.isNull())
                r.bmp = LogoBmpBytes(r.logo, 4);
            // Here fits means only that a bitmap was made; bytes stays unset, and ShowResult does
            // not read it for an EPA logo.
            r.fits = !r.bmp.isEmpty();
            QMetaObject::invokeMethod(
                this, [this, outcome] { OnJobDone(outcome); }, Qt::QueuedConnection);
            return;
        }
        const ExactLogoMeasure measure = ProbeMeasure(job->dir);
        // The search takes only posterize from the controls and chooses colours and dither itself;
        // OnJobDone then puts its choice into the controls.
        if (job->fit)
            outcome->result = FitToSpace(*outcome->quantizer, job->key.target,
                                         job->settings.posterize, job->space, measure);
        else
            outcome->result = ReduceAndMeasure(*outcome->quantizer, job->key.target, job->settings,
                                               job->space, measure);
        QMetaObject::invokeMethod(
            this, [this, outcome] { OnJobDone(outcome); }, Qt::QueuedConnection);
    });
}

void CNewLogoDlg::OnJobDone(const std::shared_ptr<Outcome>& outcome)
{
    // Cleared first so that the Start calls at the end of this method are not treated as requests
    // made during a job.
    m_bRunning = false;
    // Kept so that the next Start can reuse this canvas while the key stays the same.
    m_quantizer = outcome->quantizer;
    m_quantizerKey = outcome->key;
    // The picture pane shows a transparent picture's see-through parts on a checkerboard;
    // the logo pane shows them on the background, as the logo will have them.
    m_canvas = m_picture.hasAlphaChannel()
                   ? PreviewPicture(m_picture, m_quantizer->Canvas().size(), m_quantizerKey->placement,
                                    QColor::fromRgb(m_quantizerKey->background))
                   : m_quantizer->Canvas();
    m_result = outcome->result;

    // With m_bSettingControls set, these updates start no job, so the found settings are not
    // measured again; the dither is rounded, e.g. 0.375 becomes 38.
    if (outcome->fit && !m_result.logo.isNull()) {
        // The controls show what the search found, without measuring it again.
        m_bSettingControls = true;
        m_pColours->setValue(m_result.settings.colours);
        m_pDither->setValue(int(std::lround(m_result.settings.dither * 100.0f)));
        m_pPosterize->setValue(m_result.settings.posterize);
        m_pDitherText->setText(QStringLiteral("%1 %").arg(m_pDither->value()));
        m_bSettingControls = false;
    }
    ShowResult();
    ShowPictures();

    // A pending fit runs before a pending preview; the controls are only enabled again once no
    // follow-up job is started, so OK stays off through a chain of jobs.
    if (m_bFitPending)
        Start(true);
    else if (m_bDirty)
        Start(false);
    else
        SetControlsEnabled(true);
}

void CNewLogoDlg::ShowResult()
{
    const std::optional<EpaPictureSettings> epa = ChosenEpaLogo();
    // An EPA logo has no size to fit, so the button and meter are hidden.
    m_pFit->setVisible(!epa);
    m_pMeter->setVisible(!epa);
    if (epa) {
        m_pSizeText->setText(
            m_result.logo.isNull()
                ? QStringLiteral("The picture cannot be made into an EPA logo: %1.").arg(m_result.error)
                : epa->form == award::EpaForm::Cell
                      ? QStringLiteral("EPA logo, %1: the small logo the BIOS draws at the top right of its power-on "
                                       "screen, each 8 x 14 cell in two of the 16 text-mode colours.")
                            .arg(EpaTargetName(*epa))
                      : QStringLiteral("EPA logo, %1: the small logo the BIOS draws at the top right of its power-on "
                                       "screen, in 16 colours of the picture's own.")
                            .arg(EpaTargetName(*epa)));
        return;
    }
    const bool measured = m_result.bytes.has_value();
    const std::int64_t bytes = measured ? *m_result.bytes : 0;
    // Sizes beyond the space fill the bar, e.g. 70,000 bytes against 65,536 of space shows a full
    // bar.
    m_pMeter->setValue(int(std::clamp<std::int64_t>(bytes, 0, m_pMeter->maximum())));
    m_pMeter->setFormat(measured ? QStringLiteral("%1 of %2 bytes").arg(Bytes(bytes), Bytes(m_space))
                                 : QStringLiteral("size not measured"));
    // Red once the logo no longer fits.
    QPalette palette = m_pMeter->palette();
    // An unmeasured size stays green; red needs a measured size that does not fit.
    palette.setColor(QPalette::Highlight, measured && !m_result.fits ? QColor(200, 30, 30)
                                                                     : QColor(40, 150, 60));
    m_pMeter->setPalette(palette);

    QString text;
    if (m_result.logo.isNull())
        text = QStringLiteral("The picture cannot be made into a logo: %1.").arg(m_result.error);
    else if (!measured)
        text = QStringLiteral("The size cannot be measured: %1.").arg(m_result.error);
    else if (m_result.fits)
        text = QStringLiteral("Fits the board: %1 bytes of %2, %3 to spare.")
                   .arg(Bytes(bytes), Bytes(m_space), Bytes(m_space - bytes));
    else
        text = QStringLiteral("Too large by %1 bytes: it takes %2 bytes and the board has %3. Try "
                              "\"Fit to the board\".")
                   .arg(Bytes(bytes - m_space + 1), Bytes(bytes), Bytes(m_space));
    m_pSizeText->setText(text);
}

void CNewLogoDlg::ShowPictures()
{
    const bool actual = m_pActualSize->isChecked();
    auto show = [actual](QScrollArea* area, QLabel* view, const QImage& image) {
        if (image.isNull()) {
            view->setPixmap({});
            return;
        }
        // At 1:1 the pane scrolls; otherwise the picture is scaled into it, as the preview does.
        area->setWidgetResizable(!actual);
        // The 4-pixel allowance and the 16 x 16 floor keep a tiny viewport from scaling the image
        // to nothing.
        const QSize room = area->viewport()->size() - QSize(4, 4);
        const QImage shown = actual ? image
                                    : image.scaled(room.expandedTo(QSize(16, 16)), Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation);
        view->setPixmap(QPixmap::fromImage(shown));
        if (actual)
            view->adjustSize();
    };
    show(m_pPictureArea, m_pPictureView, m_canvas);
    show(m_pLogoArea, m_pLogoView, m_result.logo);
}

void CNewLogoDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // At 1:1 the image does not depend on the pane's size, so nothing needs redrawing.
    if (!m_pActualSize->isChecked())
        ShowPictures();
}

void CNewLogoDlg::SetControlsEnabled(bool on)
{
    m_pFit->setEnabled(on && !ChosenEpaLogo());
    // OK needs a made bitmap, which an EPA or full-screen logo that failed does not have.
    m_pButtons->button(QDialogButtonBox::Ok)->setEnabled(on && !m_result.bmp.isEmpty());
}

void CNewLogoDlg::accept()
{
    // IsBusy also covers a change still waiting to run, so OK never writes a result older than the
    // controls; the handler may still keep the dialog open.
    if (IsBusy() || m_result.bmp.isEmpty())
        return;
    if (m_onAccept && !m_onAccept(m_pName->text(), m_result))
        return;
    QDialog::accept();
}
