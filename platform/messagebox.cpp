/*
 * Every message box goes through ShowMessageBox, which logs it and then takes the first answer it
 * can get: a responder installed by tests, then the BOOTCREST_AUTO_ANSWER setting, then a real
 * QMessageBox placed over the window of the moment. The responder sits in a function-local static,
 * so SetMessageBoxResponder and ShowMessageBox always share one. The three convenience functions
 * only fill in the caption, buttons and icon of a request.
 */
#include "platform/messagebox.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcMessageBox, "bootcrest.messagebox", QtWarningMsg)

namespace platform {
namespace {

// Made on its first call, so it exists however early a box is shown.
MessageBoxResponder& Responder()
{
    static MessageBoxResponder responder;
    return responder;
}

// BOOTCREST_AUTO_ANSWER=ok|yes|no answers every box without showing it.
int AutoAnswer(const MessageBoxRequest& request, const QByteArray& setting)
{
    // An OK-only box answers IDOK whatever the setting; for the others any value but "no" (such as
    // "ok") answers IDYES, so IDCANCEL never comes from here.
    if (request.buttons == MbButtons::Ok)
        return IDOK;
    return setting.compare("no", Qt::CaseInsensitive) == 0 ? IDNO : IDYES;
}

QMessageBox::Icon ToQtIcon(MbIcon icon)
{
    switch (icon) {
    case MbIcon::None:
        return QMessageBox::NoIcon;
    case MbIcon::Exclamation:
        return QMessageBox::Warning;
    case MbIcon::Error:
        return QMessageBox::Critical;
    case MbIcon::Information:
        return QMessageBox::Information;
    case MbIcon::Question:
        return QMessageBox::Question;
    }
    // Reached only by a value outside the enumeration.
    return QMessageBox::NoIcon;
}

// The window a box belongs to, and is centred on: the modal window of the moment (a
// progress window), else the active one, else the program's main window, which a box may
// also follow when the keys were lost with a window that closed.
QWidget* BoxParent()
{
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    return nullptr;
}

int ShowRealBox(const MessageBoxRequest& request)
{
    // Without a QApplication no widget can be made, so nothing is shown and the most cautious
    // answer is given: IDOK, IDNO for YesNo, or IDCANCEL for YesNoCancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return request.buttons == MbButtons::Ok ? IDOK : request.buttons == MbButtons::YesNo ? IDNO : IDCANCEL;
    QMessageBox box(ToQtIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    BoxParent());
    if (request.buttons == MbButtons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return IDOK;
    }
    if (request.buttons == MbButtons::YesNoCancel) {
        QPushButton* yes = box.addButton(request.yesText, QMessageBox::YesRole);
        QPushButton* no = box.addButton(request.noText, QMessageBox::NoRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(yes);
        box.exec();
        // Anything but the two named buttons counts as Cancel.
        return box.clickedButton() == yes ? IDYES : box.clickedButton() == no ? IDNO : IDCANCEL;
    }
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Any ending other than the Yes button reads as IDNO.
    return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
}

} // namespace

void SetMessageBoxResponder(MessageBoxResponder responder) { Responder() = std::move(responder); }

int ShowMessageBox(const MessageBoxRequest& request)
{
    qCInfo(lcMessageBox).noquote() << request.caption + QStringLiteral(": ") + request.text;
    // An installed responder answers alone: the environment setting and the real box are skipped.
    if (Responder())
        return Responder()(request);
    QByteArray autoAnswer = qgetenv("BOOTCREST_AUTO_ANSWER");
    if (!autoAnswer.isEmpty())
        return AutoAnswer(request, autoAnswer);
    return ShowRealBox(request);
}

int AppMessageBox(const QString& text, MbButtons buttons, MbIcon icon)
{
    // The two empty braces are yesText and noText, which only YesNoCancel uses.
    return ShowMessageBox({QStringLiteral("Bootcrest"), text, buttons, icon, {}, {}});
}

int AppChoiceBox(const QString& text, const QString& yesText, const QString& noText)
{
    return ShowMessageBox({QStringLiteral("Bootcrest"), text, MbButtons::YesNoCancel, MbIcon::Question, yesText, noText});
}

int BoardMessageBox(const QString& text)
{
    return ShowMessageBox({QStringLiteral("Boardsense"), text, MbButtons::Ok, MbIcon::None, {}, {}});
}

} // namespace platform
