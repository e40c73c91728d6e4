/*
 * Tries the four sides of the owner in turn and takes the first that fits. Each try checks only
 * the axis it moves along; the other is centred on the owner and clamped to the screen.
 */
#include "WindowPlacement.h"

#include <algorithm>

namespace {

constexpr int kGap = 8;

// `start` moved so that `length` from it stays within [low, high), if it can.
int Clamp(int start, int length, int low, int high)
{
    // The outer max lets the low edge win when the length does not fit: Clamp(-100, 600, 0, 500)
    // gives 0.
    return std::max(low, std::min(start, high - length));
}

} // namespace

wxPoint PlaceBeside(const wxRect& owner, const wxSize& size, const wxRect& screen)
{
    const int centredX = Clamp(owner.x + (owner.width - size.x) / 2, size.x, screen.x, screen.GetRight() + 1);
    const int centredY = Clamp(owner.y + (owner.height - size.y) / 2, size.y, screen.y, screen.GetBottom() + 1);
    // GetBottom() is the last row inside, hence the + 1: y 100 and height 300 give 399, so below
    // is 408.
    const int below = owner.GetBottom() + 1 + kGap;
    if (below + size.y <= screen.GetBottom() + 1)
        return {centredX, below};
    const int above = owner.y - kGap - size.y;
    if (above >= screen.y)
        return {centredX, above};
    const int right = owner.GetRight() + 1 + kGap;
    if (right + size.x <= screen.GetRight() + 1)
        return {right, centredY};
    const int left = owner.x - kGap - size.x;
    if (left >= screen.x)
        return {left, centredY};
    return {owner.x + (owner.width - size.x) / 2, owner.y + (owner.height - size.y) / 2};
}
