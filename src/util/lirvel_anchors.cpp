/*
 * Maps a control's design rectangle into a resized client area one axis at a time: AnchoredRect
 * passes each axis's pair of anchor bits to Place, which stretches, shifts, keeps or
 * proportionally recentres the span.
 */
#include "util/lirvel_anchors.h"

namespace {

struct TSpan
{
    int Start;
    int Length;
};

TSpan Place(int start, int length, int designExtent, int extent, bool first, bool second)
{
    if (first && second)
        return {start, length + extent - designExtent};
    if (second)
        return {start + extent - designExtent, length};
    if (first)
        return {start, length};
    // A non-positive design extent would break the division below, so the span stays where it was.
    if (designExtent <= 0)
        return {start, length};
    // Twice the centre, so that odd lengths keep their exact share.
    const long long centre2 = 2LL * start + length;
    // Start 10, length 5, design 100, client 200: centre2 25, moved2 50, start (50-5)/2 = 22.
    const long long moved2 = centre2 * extent / designExtent;
    return {static_cast<int>((moved2 - length) / 2), length};
}

} // namespace

QRect AnchoredRect(const QRect& design, const QSize& designClient, const QSize& client, int anchors)
{
    const TSpan x = Place(design.x(), design.width(), designClient.width(), client.width(),
                          (anchors & akLeft) != 0, (anchors & akRight) != 0);
    const TSpan y = Place(design.y(), design.height(), designClient.height(), client.height(),
                          (anchors & akTop) != 0, (anchors & akBottom) != 0);
    return QRect(x.Start, y.Start, x.Length, y.Length);
}
