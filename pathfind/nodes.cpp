/*
 * Backs the pathfinder's node storage. NodeFactory places a pointer array and the nodes in one
 * allocation and hands them out by a counter that GiveBack winds back. NodeHashTable hashes a
 * cell's low coordinate bits into power-of-two buckets whose chains run through each node's next
 * field. Its Cursor keeps the link that points at the current node, so a found node is unlinked in
 * one store.
 */
#include "pathfind/nodes.h"

#include <algorithm>
#include <climits>
#include <new>

bool NodeFactory::Allocate(uint32_t n) {
  // Checked before FreeNodes, so a refused count keeps the old pool; a failed allocation below has
  // already freed it.
  if (n == 0 || n > uint32_t(INT32_MAX)) return false;
  FreeNodes();
  // One block: the pointers, then the nodes they point at.
  static_assert(alignof(Node) <= alignof(Node*), "the nodes follow the pointers");
  // With 8-byte pointers and a 32-byte Node, n = 4 takes 4 * 40 = 160 bytes: pointers in bytes
  // 0-31, nodes from byte 32.
  void* block = ::operator new(size_t(n) * (sizeof(Node*) + sizeof(Node)), std::nothrow);
  if (!block) return false;
  nodes = static_cast<Node**>(block);
  Node* storage = reinterpret_cast<Node*>(nodes + n);
  for (uint32_t i = 0; i < n; ++i) nodes[i] = new (storage + i) Node;  // fields not set
  nodeCount = int32_t(n);
  return true;
}

void NodeFactory::FreeNodes() {
  ::operator delete(nodes);
  nodes = nullptr;
  nodeCount = 0;
  nextFree = 0;
}

NodeHashTable::NodeHashTable() : buckets(new Node*[1]()) {}

NodeHashTable& NodeHashTable::operator=(const NodeHashTable& other) {
  if (this != &other) {
    FreeBuckets();
    CopyFrom(other);
  }
  return *this;
}

void NodeHashTable::CopyFrom(const NodeHashTable& other) {
  bits = other.bits;
  buckets = nullptr;
  if (!other.buckets) return;
  buckets = new Node*[size_t(1) << bits];
  std::copy(other.buckets, other.buckets + (size_t(1) << bits), buckets);
}

void NodeHashTable::FreeBuckets() {
  delete[] buckets;
  buckets = nullptr;
}

uint32_t NodeHashTable::Resize(uint32_t newBits) {
  // Limited and rounded down to even so BucketOf gives x and y half the bits each: 13 becomes 12,
  // i.e. 4096 buckets, and cell (70, 3) lands in 6 | 3 << 6 = 198.
  newBits = std::min(newBits, 24u) & ~1u;
  FreeBuckets();
  buckets = new (std::nothrow) Node*[size_t(1) << newBits]();
  if (!buckets) {  // one bucket still makes a working table
    newBits = 0;
    buckets = new Node*[1]();
  }
  bits = int32_t(newBits);
  return newBits;
}

bool NodeHashTable::Insert(Node* node) {
  if (!node || !buckets) return false;
  Node*& head = buckets[BucketOf(node->x, node->y)];
  // A duplicate here is the same node object, not another node with the same cell; a new node goes
  // in at the chain's head.
  for (Node* n = head; n; n = n->next)
    if (n == node) return false;
  node->next = head;
  head = node;
  return true;
}

int32_t NodeHashTable::Count() const {
  int32_t count = 0;
  Cursor c(const_cast<NodeHashTable*>(this));  // only walks
  for (Node* n = c.First(); n; n = c.Next()) ++count;
  return count;
}

void NodeHashTable::Clear() { std::fill(buckets, buckets + BucketCount(), nullptr); }

void NodeHashTable::ClearAndRelease(NodeFactory& factory) {
  Cursor c(this);
  // RemoveAndAdvance moves the cursor on before the next round, so the loop ends once the last
  // bucket is passed.
  for (c.First(); c.current;) {
    c.RemoveAndAdvance();
    factory.GiveBack();
  }
  Clear();
}

Node* NodeHashTable::Cursor::Find(int32_t x, int32_t y) {
  if (!table) return nullptr;
  const uint32_t b = table->BucketOf(x, y);
  if (!table->buckets) {  // a table without buckets holds nothing
    bucket = int32_t(b);
    link = nullptr;
    return current = nullptr;
  }
  Node** at = &table->buckets[b];
  while (*at && ((*at)->x != x || (*at)->y != y)) at = &(*at)->next;
  bucket = int32_t(b);
  link = at;
  current = *at;
  return current;
}

Node* NodeHashTable::Cursor::FirstFrom(uint32_t b) {
  for (const uint32_t n = table->BucketCount(); b < n; ++b) {
    if (table->buckets[b]) {
      bucket = int32_t(b);
      link = &table->buckets[b];
      current = *link;
      return current;
    }
  }
  current = nullptr;
  link = nullptr;
  return nullptr;
}

Node* NodeHashTable::Cursor::First() { return table ? FirstFrom(0) : nullptr; }

Node* NodeHashTable::Cursor::Next() {
  if (!current) return nullptr;
  if (current->next) {
    link = &current->next;
    current = current->next;
    return current;
  }
  return FirstFrom(uint32_t(bucket) + 1);
}

Node* NodeHashTable::Cursor::Remove() {
  if (!current) return nullptr;
  *link = current->next;
  return current;
}

Node* NodeHashTable::Cursor::RemoveAndAdvance() {
  if (!current) return nullptr;
  Node* gone = current;
  *link = gone->next;  // `link` now points at the following node of the same chain, if any
  if (gone->next) current = gone->next;
  else FirstFrom(uint32_t(bucket) + 1);
  return gone;
}
