#pragma once
// The New Logo dialog: one picture made into a logo bitmap. The user picks the target
// format, the placement and the quantizer's settings; a meter shows the exact compressed
// size against the board's logo space as the settings change, and "Fit to the board"
// searches for the best settings that fit. The picture and the logo are shown side by
// side, scaled to the panes or at 1:1.
//
// The work (placement, colour reduction, measurement, search) is the plain functions of
// picture/; it runs on a worker thread, one job at a time, so the dialog never freezes.
//
// Besides the full-screen logo the dialog can make the small EPA logo (OfferEpaLogo): the
// "Logo" choice then names its form and size, and the logo pane shows the cells made.

#include "picture/epalogopicture.h"
#include "picture/fitsearch.h"

#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;

class CNewLogoDlg : public QDialog {
    Q_OBJECT
public:
    // What OK is asked to do with the result: write it under the name in the dialog.
    // Returning false keeps the dialog open (the name was refused or the user said no).
    using AcceptHandler = std::function<bool(const QString& fileName, const FitResult& result)>;

    CNewLogoDlg(const QImage& picture, const QString& pictureName,
                const std::vector<LogoTarget>& targets, std::int64_t space, std::string dir,
                const QString& fileName, QWidget* parent = nullptr);
    ~CNewLogoDlg() override;

    void SetAcceptHandler(AcceptHandler handler) { m_onAccept = std::move(handler); }

    // True while a job runs or waits to run.
    bool IsBusy() const { return m_bRunning || m_bDirty; }
    // The last finished result (its settings, logo, bitmap and exact size).
    const FitResult& Result() const { return m_result; }
    const QImage& Canvas() const { return m_canvas; }

    // Runs the fit search with the current target and placement; the settings controls
    // then show what it found.
    void FitToBoard();

    // Adds the EPA logo of `form` at `size` to the "Logo" choice (the full-screen logo stays
    // the first). Call before the dialog is shown.
    void OfferEpaLogo(award::EpaForm form, QSize size = QSize(award::kEpaWidth, award::kEpaHeight));
    // The EPA logo chosen, when one is.
    std::optional<EpaPictureSettings> ChosenEpaLogo() const;

    // The controls, for keyboard users' tests and the screenshot script.
    QComboBox* TargetBox() const { return m_pTarget; }
    QComboBox* LogoBox() const { return m_pLogo; }
    QComboBox* PlacementBox() const { return m_pPlacement; }
    QSpinBox* ColoursBox() const { return m_pColours; }
    QSlider* DitherSlider() const { return m_pDither; }
    QSpinBox* PosterizeBox() const { return m_pPosterize; }
    QPushButton* FitButton() const { return m_pFit; }
    QProgressBar* Meter() const { return m_pMeter; }
    QLabel* SizeLabel() const { return m_pSizeText; }
    QLineEdit* NameEdit() const { return m_pName; }
    QCheckBox* ActualSizeBox() const { return m_pActualSize; }
    QDialogButtonBox* Buttons() const { return m_pButtons; }

    void accept() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the canvas depends on; a change of any of them places the picture again.
    struct CanvasKey {
        LogoTarget target;
        Placement placement;
        QRgb background;
        int epa; // the "Logo" choice's index: 0 the full-screen logo
        bool operator==(const CanvasKey&) const = default;
    };
    struct Job;
    struct Outcome;

    LogoTarget CurrentTarget() const;
    QuantizeSettings CurrentSettings() const;
    void SetBackground(const QColor& colour);
    void ChooseBackground();
    void OnTargetChanged();
    void RequestPreview();
    void Start(bool fit);
    void OnJobDone(const std::shared_ptr<Outcome>& outcome);
    void ShowResult();
    void ShowPictures();
    void SetControlsEnabled(bool on);

    QImage m_picture;
    std::int64_t m_space;
    std::string m_dir;
    QColor m_background;
    AcceptHandler m_onAccept;

    // The worker: one job at a time; a change made meanwhile runs once it is done.
    std::thread m_worker;
    bool m_bRunning = false;
    bool m_bDirty = false;
    bool m_bFitPending = false;
    std::shared_ptr<CLogoQuantizer> m_quantizer; // for the canvas of the last job
    std::optional<CanvasKey> m_quantizerKey;     // which canvas that is
    QImage m_canvas;
    FitResult m_result;
    bool m_bSettingControls = false;

    std::vector<EpaPictureSettings> m_epaLogos; // the "Logo" choice's items after the first
    QComboBox* m_pLogo = nullptr;
    QComboBox* m_pTarget = nullptr;
    QComboBox* m_pPlacement = nullptr;
    QPushButton* m_pBackground = nullptr;
    QSpinBox* m_pColours = nullptr;
    QSlider* m_pDither = nullptr;
    QLabel* m_pDitherText = nullptr;
    QSpinBox* m_pPosterize = nullptr;
    QPushButton* m_pFit = nullptr;
    QProgressBar* m_pMeter = nullptr;
    QLabel* m_pSizeText = nullptr;
    QCheckBox* m_pActualSize = nullptr;
    QScrollArea* m_pPictureArea = nullptr;
    QScrollArea* m_pLogoArea = nullptr;
    QLabel* m_pPictureView = nullptr;
    QLabel* m_pLogoView = nullptr;
    QLineEdit* m_pName = nullptr;
    QDialogButtonBox* m_pButtons = nullptr;
};
