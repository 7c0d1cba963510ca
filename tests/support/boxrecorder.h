#pragma once
// Records every message box shown while it lives and answers it, so no test waits on a box.

#include "platform/messagebox.h"
#include "support/qtprinters.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class BoxRecorder {
public:
    // Boxes with Yes/No are answered from `answers` in order, then with `fallback`.
    explicit BoxRecorder(int fallback = platform::IDYES);
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    void queueAnswer(int answer) { m_answers.push_back(answer); }

    const std::vector<platform::MessageBoxRequest>& boxes() const { return m_boxes; }
    // "CAPTION: TEXT" of each box, in order.
    QStringList lines() const;
    QStringList texts() const;
    void clear() { m_boxes.clear(); }

private:
    std::vector<platform::MessageBoxRequest> m_boxes;
    std::deque<int> m_answers;
    int m_fallback;
};
