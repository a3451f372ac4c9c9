// Grid path planning: a request over a cost grid, the planner that owns everything a search
// needs, and the weighted A* search.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pathfind/fixed_deque.h"
#include "pathfind/nodes.h"
#include "pathfind/open_heap.h"

struct PathRequest {
  int32_t startX;
  int32_t startY;
  int32_t goalX;
  int32_t goalY;
  bool diagonalCostSqrt2;  // a diagonal step costs the entered cell's cost times kDiagonalFactor
  bool allowDiagonal;      // the four diagonal neighbours are expanded too
  int32_t poolSize;        // nodes in the pool; 0 means width x height
  int32_t openCapacity;    // slots of the open list; 0 means width x height
  int32_t hashBits;        // index bits of the closed table
  float weight;            // heuristic weight, 0 to 1
  int32_t width;
  int32_t height;
  const double* costs;  // width x height costs, cell (x, y) at y * width + x; not owned
};

// The float written 1.4142137, one unit in the last place above the float nearest to the
// square root of 2.
constexpr float kDiagonalFactor = 1.4142137f;

class Planner {
 public:
  bool finished = true;  // no search under way
  NodeFactory factory;
  PathRequest request{};
  float* grid = nullptr;  // normalised costs: -1 for a wall, else above 1 up to 2
  FixedDeque<Node*> open{0};  // sorted by key, the lowest at the back; a heap during a search
  NodeHashTable closed;
  Node* result = nullptr;  // the goal node once reached; the path runs back through `parent`

  // What the search keeps beside the open list and the closed table: each cell's state, made in
  // Setup, and the heap that orders the open list's storage while a search runs.
  CellState* cells = nullptr;
  uint32_t cellCount = 0;
  OpenHeap heap;

  Planner() = default;
  Planner(const Planner&) = delete;
  Planner& operator=(const Planner&) = delete;
  virtual ~Planner();

  // Validates the request and prepares grid, pool, open list and closed table. False refuses:
  // a start or goal outside the grid, start equal to goal, a grid of no cells, of more cells than
  // a 32-bit count holds or without a positive cost, a negative pool or open size, or memory
  // that could not be had. Nothing may be searched until a Setup succeeds.
  bool Setup(const PathRequest& r);
  virtual void Start();
  // Runs the search. True when it finished (result set when the goal was reached); false when
  // it had to stop because the pool ran dry (no result). A node that finds the open list full is
  // left out and the search goes on.
  virtual bool Search() = 0;
  // Gives the nodes back to the pool and forgets the search; frees nothing.
  virtual void Clear();

  float GetPathCost() const { return result ? result->cost : -1.0f; }
  int32_t GetPathLength() const;
  int32_t CountOpenNodes() const { return int32_t(open.Size()); }
  int32_t CountClosedNodes() const { return closed.Count(); }
  void FreeGrid();
};

class AStarPlanner : public Planner {
 public:
  // Seeds the open list with the start node.
  void Start() override;
  bool Search() override;

 private:
  bool Indexed() const;
  bool SearchIndexed();
  void LinkClosed(Node* node, uint32_t index, size_t cell);
  void UnlinkClosed(Node* node, size_t cell);
  void EndIndexed(uint32_t firstTaken);
  bool SearchSorted();
  bool InsertOpen(Node* node);
  bool Stop(Node* current);
};
