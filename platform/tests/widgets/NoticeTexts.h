#pragma once

// Texts for the notice window and a way to clear it, for its tests and its
// benchmark.
#include "NoticeWindow.h"

#include <QString>

namespace noticetest {

// Words of text, `size` characters in all.
inline QString words(qsizetype size)
{
    QString text;
    while (text.size() < size)
        text += QStringLiteral("word%1 ").arg(text.size());
    text.truncate(size);
    return text;
}

// Acknowledges every text still shown or waiting, so that the window is
// closed.
inline void acknowledgeAll()
{
    while (NoticeWindow* window = NoticeWindow::Instance()) {
        if (!window->isVisible())
            break;
        window->done(0);
    }
}

} // namespace noticetest
