#pragma once
// The one place where the program shows a message box. Every box has the caption
// "Bootcrest" and, when the caller names no icon, the exclamation icon; the board query's
// boxes are the exception (caption "Boardsense", no icon).
//
// Tests install a responder that records each box and answers it, so no test ever waits
// on a modal box. Scripted runs can set BOOTCREST_AUTO_ANSWER (ok, yes or no) to have every
// box answered at once, and turn on the logging category "bootcrest.messagebox" to see one
// line "CAPTION: TEXT" per box.

#include <QLoggingCategory>
#include <QString>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcMessageBox)

namespace platform {

// YesNoCancel: a choice between two things, named by the request's `yesText` and `noText`
// on the Yes and No buttons, and Cancel.
enum class MbButtons { Ok, YesNo, YesNoCancel };
enum class MbIcon { None, Exclamation, Error, Information, Question };

// The answers, numbered as the classic message box numbers them.
enum MbAnswer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
    QString caption;
    QString text;
    MbButtons buttons = MbButtons::Ok;
    MbIcon icon = MbIcon::Exclamation;
    QString yesText; // YesNoCancel: the texts of its first two buttons, mnemonics with '&'
    QString noText;
};

using MessageBoxResponder = std::function<int(const MessageBoxRequest&)>;

// Replaces how boxes are answered; an empty responder restores the real boxes.
void SetMessageBoxResponder(MessageBoxResponder responder);

// A box with the caption "Bootcrest"; returns the answer (IDOK, IDYES or IDNO).
int AppMessageBox(const QString& text, MbButtons buttons = MbButtons::Ok,
                  MbIcon icon = MbIcon::Exclamation);

// A question with two named answers and Cancel (caption "Bootcrest", the question icon):
// IDYES for `yesText`, IDNO for `noText`, IDCANCEL for Cancel, Escape or the close box.
int AppChoiceBox(const QString& text, const QString& yesText, const QString& noText);
// The board query's plain box: caption "Boardsense", OK, no icon.
int BoardMessageBox(const QString& text);

// Shows any box through the responder (or for real); logs it first.
int ShowMessageBox(const MessageBoxRequest& request);

} // namespace platform
