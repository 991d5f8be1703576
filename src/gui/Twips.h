#pragma once

namespace qf {

// The layout's lengths are twips, 15 to a pixel at 96 dots per inch; Qt scales
// the logical pixels on high-density screens. Partial pixels are dropped.
constexpr int twipsToPixels(int twips)
{
    return twips / 15;
}

} // namespace qf
