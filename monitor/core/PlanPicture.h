#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

namespace qor::monitor {

// A zone's plan picture as the client keeps it decoded: the part of the
// picture file that the plan reaches (no zoom shows more of it), within a
// fixed budget of bytes. A part that fits is kept pixel for pixel; a larger
// one (an A0 scan, a 6000 x 6000 picture) is read at a reduced scale that
// fits, and the plan stretches it, so a site's scanned plan shows at every
// zoom whatever its size. It is read once per file; the view's scrolls and
// zooms only stretch what is kept.
class PlanPicture
{
public:
    // The most a kept picture takes: the image reader's own limit, so that
    // every picture it decoded whole is still kept whole.
    static constexpr qint64 Budget = qint64(128) * 1024 * 1024;

    // Reads the picture of the file (a regular file only) for a plan of the
    // size (zoom 1), keeping at most `budget` bytes of it. A file that cannot
    // be read gives a null picture.
    static PlanPicture read(const QString& path, QSize plan, qint64 budget = Budget);

    // The part `part` of a picture stretched to `whole` by repeating or
    // dropping whole pixels (each target pixel takes the source pixel under
    // its centre), made without the rest of the stretch.
    static QImage stretchedPart(const QImage& picture, QSize whole, const QRect& part);

    // The decoded picture, RGB32 or ARGB32_Premultiplied; null when none.
    QImage image;
    // The picture's size as in its file.
    QSize fileSize;
    // The top-left part of the file that `image` shows, in the file's pixels
    // (the image is this size unless it was reduced to fit the budget).
    QSize covers;
};

} // namespace qor::monitor
