// The path command: a path between two cells of a cost grid kept in a program array.
#pragma once
#include <cstdint>

#include "core/rt_array.h"

// The cost array is dimensioned [width][height]: element [x][y] is the cost of cell (x, y); a
// cost of 0 or less is a wall. The path array receives one row per cell of the path, x in column
// 0 and y in column 1, from the start cell to the goal cell; the result is the number of rows.
// 0 when there is no path (the path array is then emptied) or when the request is refused (a
// coordinate outside the grid, start equal to goal, no positive cost, an array that does not hold
// its width x height cells): the int path array then stays as it was, the double one gets zero
// rows. The weight (clamped to 0 to 1, not a number giving 1) moves the search from cheapest path
// first (0) towards nearest cell first (1); moves are to the four straight neighbours.
int32_t FindGridPath(RtArray<double>& costs, RtArray<int32_t>& path, double weight,
                     int32_t startX, int32_t startY, int32_t goalX, int32_t goalY);
int32_t FindGridPath(RtArray<double>& costs, RtArray<double>& path, double weight,
                     int32_t startX, int32_t startY, int32_t goalX, int32_t goalY);
int32_t FindGridPath(RtArray<int32_t>& costs, RtArray<int32_t>& path, double weight,
                     int32_t startX, int32_t startY, int32_t goalX, int32_t goalY);
