// Search nodes: the pool that makes them all before a search, and the closed table, a hash of
// cell coordinates whose chains run through the nodes themselves.
#pragma once
#include <cstdint>

struct Node {
  Node* parent;  // the node this one was reached from; none for the start node
  int32_t x;
  int32_t y;
  float key;   // ordering value of the open list
  float cost;  // accumulated cost from the start
  Node* next;  // next node of the same closed-table bucket
};

// Hands out nodes in array order; giving back only winds the counter back, so a holder gives
// back one unit per node it holds.
class NodeFactory {
 public:
  int32_t nodeCount = 0;
  Node** nodes = nullptr;  // nodes[i] is the i-th node handed out; one block holds both
  int32_t nextFree = 0;

  NodeFactory() = default;
  NodeFactory(const NodeFactory&) = delete;
  NodeFactory& operator=(const NodeFactory&) = delete;
  virtual ~NodeFactory() { FreeNodes(); }

  // Replaces the pool by n fresh nodes, their fields not set. n = 0 refuses and keeps the old
  // pool; so does an n that no 32-bit count holds. False also when the memory could not be had
  // (the pool is then empty).
  bool Allocate(uint32_t n);
  // The next node, or none when the pool is exhausted.
  Node* Take() {
    if (nodes && uint32_t(nextFree) < uint32_t(nodeCount)) return nodes[nextFree++];
    return nullptr;
  }
  void GiveBack() {
    if (nextFree != 0) --nextFree;
  }

 private:
  void FreeNodes();
};

class NodeHashTable {
 public:
  Node** buckets;    // 2^bits chain heads; the nodes are not owned
  int32_t bits = 0;  // even, 0 to 24

  // A position in one table: finds a node by its cell and can unlink it again.
  struct Cursor {
    NodeHashTable* table;
    int32_t bucket = 0;
    Node* current = nullptr;
    Node** link = nullptr;  // the pointer that points at `current`

    explicit Cursor(NodeHashTable* t) : table(t) {}
    // The first node of the cell's chain with these coordinates, or none.
    Node* Find(int32_t x, int32_t y);
    Node* First();
    Node* Next();
    // Unlinks the current node and returns it; the cursor still names it afterwards.
    Node* Remove();
    // Moves on to the following node, unlinks the one left and returns that.
    Node* RemoveAndAdvance();

   private:
    Node* FirstFrom(uint32_t b);
  };

  NodeHashTable();
  // Copies share the chains and their nodes; only the bucket heads are copied.
  NodeHashTable(const NodeHashTable& other) { CopyFrom(other); }
  NodeHashTable& operator=(const NodeHashTable& other);
  virtual ~NodeHashTable() { FreeBuckets(); }
  // As the copy constructor, on this table: its own bucket array is not freed first (FreeBuckets
  // does that), so the pair makes an assignment.
  void CopyFrom(const NodeHashTable& other);
  // Frees the bucket array; the nodes are never freed by the table. Until the next Resize or
  // CopyFrom the table has no buckets: it holds nothing, lookups find nothing and Insert refuses.
  void FreeBuckets();

  // Drops every chain and makes 2^bits empty buckets, bits limited to 24 and made even. Returns
  // the bits used (0 when a large bucket array could not be had).
  uint32_t Resize(uint32_t newBits);
  uint32_t BucketOf(int32_t x, int32_t y) const {
    const uint32_t s = uint32_t(bits) / 2, m = (1u << s) - 1;
    return (uint32_t(x) & m) | ((uint32_t(y) & m) << s);
  }
  // False for none, for a node already in its chain, and without buckets.
  bool Insert(Node* node);
  int32_t Count() const;
  void Clear();
  // One GiveBack per node in the table, then every bucket empty.
  void ClearAndRelease(NodeFactory& factory);

 private:
  uint32_t BucketCount() const { return buckets ? 1u << bits : 0u; }
};
