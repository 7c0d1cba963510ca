#pragma once
// The start-up picture: a frameless dialog with the program's picture, its name painted
// with a highlight, the version and the rights notice. It closes by itself after five
// seconds, or at once on any key or a left click.

#include <QDialog>

class QLabel;

class CSplashDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSplashDlg(QWidget* parent = nullptr);
    ~CSplashDlg() override;

    // How long the picture stays up, in milliseconds.
    static constexpr int kDisplayTime = 5000;

    // The rectangle, in the dialog's coordinates, in which the title is painted.
    QRect TitleRect() const;
    // The title's font: "Courier New" (or its metric twin) 32 pixels high, heavy, italic.
    static QFont TitleFont();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void StopTimer();

    QLabel* m_pTitleMark = nullptr; // hidden, marks where the title goes
    int m_nTimer = 0;
};

// Shows the start-up picture modally with no owner and waits until it closes.
void RunSplashDialog();
