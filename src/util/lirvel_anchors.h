#pragma once

#include <QRect>
#include <QSize>

// The sides of its parent to which a control is anchored.
enum TAnchor
{
    akLeft = 1,
    akTop = 2,
    akRight = 4,
    akBottom = 8
};
constexpr int akAll = akLeft | akTop | akRight | akBottom;

// Where a control laid out at `design` in a parent whose client area was `designClient` lies when
// the client area is `client`: a control anchored to both sides of an axis keeps its distances to
// both and stretches; anchored to one side it keeps its size and its distance to that side;
// anchored to neither it keeps its size and its centre stays at the same share of the parent.
QRect AnchoredRect(const QRect& design, const QSize& designClient, const QSize& client, int anchors);
