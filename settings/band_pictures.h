#pragma once

#include <QPixmap>

// The small explanatory pictures in the bands of the metadata dialogs, painted at run time.
namespace BandPictures {

// Four boxes numbered 1 to 4, each one step lower and further right (100 × 64): the tree levels.
QPixmap treeLevels();
// Two rows of four numbered boxes, 1 to 4 above 5 to 8 (130 × 28): the query-panel places.
QPixmap queryPlaces();
// Five boxes numbered 1 to 5 in a row, each followed by an up and a down arrow (230 × 30):
// the sort levels.
QPixmap sortLevels();

} // namespace BandPictures
