/*
 * Installs a responder that records each message box request and answers it, and clears the
 * responder again on destruction; lines() and texts() read the record back in order.
 */
#include "support/boxrecorder.h"

BoxRecorder::BoxRecorder(int fallback) : m_fallback(fallback)
{
    platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& r) {
        m_boxes.push_back(r);
        // Boxes with only an OK button get IDOK and leave the queued answers for the Yes/No boxes.
        if (r.buttons == platform::MbButtons::Ok)
            return int(platform::IDOK);
        if (m_answers.empty())
            return m_fallback;
        int a = m_answers.front();
        m_answers.pop_front();
        return a;
    });
}

BoxRecorder::~BoxRecorder() { platform::SetMessageBoxResponder({}); }

QStringList BoxRecorder::lines() const
{
    QStringList out;
    for (const auto& b : m_boxes)
        out << b.caption + QStringLiteral(": ") + b.text;
    return out;
}

QStringList BoxRecorder::texts() const
{
    QStringList out;
    for (const auto& b : m_boxes)
        out << b.text;
    return out;
}
