/*
 * Tests the fixed-capacity ring deque and the node pool and node hash table that the path search
 * is built on, by checking their visible state: element order, the head and tail slots, buffer
 * pointers and counters. The deque tests push head and tail across the end of the buffer, check
 * that inserting or removing in the middle rebuilds the contents from slot 0 into a second buffer,
 * and finally run random operations against std::deque. The pool tests follow the nextFree counter
 * as Take and GiveBack move it. The table tests build chains in a single bucket so that a Cursor
 * can find, unlink and step through them.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "pathfind/fixed_deque.h"
#include "pathfind/nodes.h"

namespace {

// Reads by logical index through At, so the result is the order from the head whatever slots the
// elements occupy.
std::vector<int> Contents(FixedDeque<int>& d) {
  std::vector<int> out;
  for (uint32_t i = 0; i < d.Size(); ++i) out.push_back(d.At(i));
  return out;
}

using Ints = std::vector<int>;

TEST(FixedDeque, FullDequeRefusesEveryGrowth) {
  FixedDeque<int> d(4);
  for (int v = 1; v <= 4; ++v) EXPECT_TRUE(d.PushBack(v));
  EXPECT_FALSE(d.PushBack(5));
  EXPECT_FALSE(d.PushFront(5));
  EXPECT_FALSE(d.InsertAt(2, 5));
  EXPECT_EQ(d.Size(), 4u);
  EXPECT_EQ(Contents(d), (Ints{1, 2, 3, 4}));
  EXPECT_EQ(d.Back(), 4);  // tail has wrapped to 0: the last slot
  // Four pushes into capacity 4 bring tail round to 4 mod 4 = 0, the same slot as head, just as on
  // an empty deque; fullness must therefore be told apart by something other than head and tail.
  EXPECT_EQ(d.tail, 0u);
}

TEST(FixedDeque, InsertInTheMiddleRebuildsFromSlotZero) {
  FixedDeque<int> d(4);
  for (int v : {1, 2, 3}) d.PushBack(v);
  // Kept to show that the middle insert leaves the elements in a different buffer.
  int* before = d.items;
  EXPECT_TRUE(d.InsertAt(1, 9));
  EXPECT_EQ(Contents(d), (Ints{1, 9, 2, 3}));
  // The rebuild lays 1, 9, 2, 3 into slots 0 to 3, so head is 0 and tail wraps to 4 mod 4 = 0.
  EXPECT_EQ(d.head, 0u);
  EXPECT_EQ(d.tail, 0u);
  EXPECT_NE(d.items, before);  // the buffers were swapped
  // Full again, so every growth is refused, including InsertAt at the front (0) and at the end
  // (Size 4).
  EXPECT_FALSE(d.PushBack(7));
  EXPECT_FALSE(d.PushFront(7));
  EXPECT_FALSE(d.InsertAt(0, 7));
  EXPECT_FALSE(d.InsertAt(4, 7));
  // PopFront frees one place, and the next middle insert puts 7 at index 1, between 9 and 2.
  EXPECT_TRUE(d.PopFront());
  EXPECT_TRUE(d.InsertAt(1, 7));
  EXPECT_EQ(Contents(d), (Ints{9, 7, 2, 3}));
}

TEST(FixedDeque, RemovalsAcrossTheWrap) {
  // Capacity 8 with head 6: the five elements lie in slots 6, 7, 0, 1, 2.
  auto make = [](FixedDeque<int>& d) {
    // Six pushes followed by six pops move both head and tail from 0 to 6 without leaving anything
    // behind.
    for (int i = 0; i < 6; ++i) d.PushBack(0);
    for (int i = 0; i < 6; ++i) d.PopFront();
    for (int v : {10, 11, 12, 13, 14}) d.PushBack(v);
    ASSERT_EQ(d.head, 6u);
    ASSERT_EQ(d.tail, 3u);
  };
  FixedDeque<int> a(8);
  make(a);
  // Index 1 is an interior element, so the remaining four are rebuilt from slot 0: head 0, tail 4.
  EXPECT_TRUE(a.RemoveAt(1));  // slot 7
  EXPECT_EQ(Contents(a), (Ints{10, 12, 13, 14}));
  EXPECT_EQ(a.head, 0u);
  EXPECT_EQ(a.tail, 4u);

  FixedDeque<int> b(8);
  make(b);
  EXPECT_TRUE(b.RemoveAt(4));  // slot 2, the last: a PopBack
  EXPECT_EQ(Contents(b), (Ints{10, 11, 12, 13}));
  // Removing the last element only moves tail back from 3 to 2; head stays at 6.
  EXPECT_EQ(b.head, 6u);
  EXPECT_EQ(b.tail, 2u);
  EXPECT_TRUE(b.RemoveAt(0));  // the first: a PopFront
  // Removing the first element only moves head forward from 6 to 7.
  EXPECT_EQ(b.head, 7u);
  // Three elements are left (11, 12, 13): RemoveAt needs an index below 3, and InsertAt an index
  // of at most 3.
  EXPECT_FALSE(b.RemoveAt(3));
  EXPECT_FALSE(b.InsertAt(4, 1));
}

TEST(FixedDeque, EndsWrapAndEmptyFlag) {
  FixedDeque<int> d(5);
  EXPECT_FALSE(d.PopBack());
  EXPECT_FALSE(d.PopFront());
  EXPECT_FALSE(d.RemoveAt(0));
  EXPECT_TRUE(d.InsertAt(0, 1));  // on an empty deque: a PushBack
  // The element went into slot 0, so tail is now 1.
  EXPECT_EQ(d.tail, 1u);
  EXPECT_TRUE(d.InsertAt(0, 2));  // on a deque that is not empty: a PushFront into the last slot
  EXPECT_EQ(d.head, 4u);
  EXPECT_EQ(d.items[4], 2);
  EXPECT_EQ(d.At(0), 2);
  // Inserting at index Size appends at the back.
  EXPECT_TRUE(d.InsertAt(d.Size(), 3));
  EXPECT_EQ(Contents(d), (Ints{2, 1, 3}));
  EXPECT_TRUE(d.PopBack());
  EXPECT_TRUE(d.PopBack());
  EXPECT_FALSE(d.IsEmpty());
  EXPECT_TRUE(d.PopBack());
  EXPECT_TRUE(d.IsEmpty());
  EXPECT_EQ(d.Size(), 0u);

  d.PushBack(1);
  int* storage = d.items;
  // Clear empties the deque but keeps its storage.
  d.Clear();
  EXPECT_TRUE(d.IsEmpty());
  EXPECT_EQ(d.items, storage);
  d.PushBack(1);
  // Resizing drops the contents: the deque holding 1 comes back empty, with capacity 3.
  EXPECT_TRUE(d.Resize(3));
  EXPECT_TRUE(d.IsEmpty());
  EXPECT_EQ(d.capacity, 3u);
}

TEST(FixedDeque, WithoutStorageNothingGoesIn) {
  FixedDeque<int> d(0);
  EXPECT_EQ(d.items, nullptr);
  EXPECT_FALSE(d.PushBack(1));
  EXPECT_FALSE(d.PushFront(1));
  EXPECT_FALSE(d.InsertAt(0, 1));
  EXPECT_TRUE(d.IsEmpty());
  // Resize(0) succeeds, but a deque of capacity 0 still takes nothing.
  EXPECT_TRUE(d.Resize(0));
  EXPECT_FALSE(d.PushBack(1));

  // Freed storage leaves a deque of capacity 0 until it is sized again.
  FixedDeque<int> e(4);
  e.PushBack(1);
  // FreeStorage releases both buffers, items and scratch, and leaves capacity and size at 0.
  e.FreeStorage();
  EXPECT_EQ(e.items, nullptr);
  EXPECT_EQ(e.scratch, nullptr);
  EXPECT_EQ(e.capacity, 0u);
  EXPECT_EQ(e.Size(), 0u);
  EXPECT_FALSE(e.PushBack(2));
  EXPECT_FALSE(e.PopBack());
  // A second FreeStorage on a deque already freed is accepted.
  e.FreeStorage();
  EXPECT_TRUE(e.Resize(2));
  EXPECT_TRUE(e.PushBack(3));
  EXPECT_EQ(e.Back(), 3);
}

// Every operation against std::deque, on a small ring that wraps often.
TEST(FixedDeque, RandomOperationsMatchAStandardDeque) {
  // The fixed seed makes every run go through the same 4000 steps.
  std::mt19937 rng(5);
  FixedDeque<int> d(5);
  std::deque<int> model;
  for (int step = 0; step < 4000; ++step) {
    const int v = step;
    const uint32_t size = uint32_t(model.size());
    // The index ranges over 0 to size + 1, so both the valid end position (size) and one past it
    // are tried.
    const uint32_t index = rng() % (size + 2);
    bool ok = false, expect = false;
    switch (rng() % 6) {
      case 0:
        expect = size < 5;
        ok = d.PushBack(v);
        if (expect) model.push_back(v);
        break;
      case 1:
        expect = size < 5;
        ok = d.PushFront(v);
        if (expect) model.push_front(v);
        break;
      case 2:
        expect = size > 0;
        ok = d.PopBack();
        if (expect) model.pop_back();
        break;
      case 3:
        expect = size > 0;
        ok = d.PopFront();
        if (expect) model.pop_front();
        break;
      case 4:
        // InsertAt accepts an index up to and including size, and only while fewer than 5 elements
        // are held.
        expect = index <= size && size < 5;
        ok = d.InsertAt(index, v);
        if (expect) model.insert(model.begin() + index, v);
        break;
      default:
        // RemoveAt accepts only an index below size.
        expect = index < size;
        ok = d.RemoveAt(index);
        if (expect) model.erase(model.begin() + index);
        break;
    }
    ASSERT_EQ(ok, expect) << "step " << step;
    ASSERT_EQ(Contents(d), Ints(model.begin(), model.end())) << "step " << step;
    if (!model.empty()) {
      // Back is checked on its own because Contents reads only through At.
      ASSERT_EQ(d.Back(), model.back());
    }
  }
}

TEST(NodeFactory, HandsOutInOrderAndWindsBack) {
  NodeFactory f;
  // A factory with no pool hands out nothing, and a pool of 0 nodes is refused.
  EXPECT_EQ(f.Take(), nullptr);
  EXPECT_FALSE(f.Allocate(0));
  ASSERT_TRUE(f.Allocate(3));
  Node* a = f.Take();
  Node* b = f.Take();
  EXPECT_EQ(a, f.nodes[0]);
  EXPECT_EQ(b, f.nodes[1]);
  // Nodes come out in pool order, and Take returns null once nextFree reaches nodeCount (3).
  EXPECT_EQ(f.Take(), f.nodes[2]);
  EXPECT_EQ(f.Take(), nullptr);
  EXPECT_EQ(f.nextFree, 3);
  // GiveBack only moves nextFree back by one, so the next Take returns the same node again.
  f.GiveBack();
  EXPECT_EQ(f.Take(), f.nodes[2]);

  EXPECT_FALSE(f.Allocate(0));  // refused: the pool and its counter stay
  EXPECT_EQ(f.nodeCount, 3);
  EXPECT_EQ(f.nextFree, 3);
  // Five GiveBacks starting from 3 stop at 0: the counter never goes below zero.
  for (int i = 0; i < 5; ++i) f.GiveBack();
  EXPECT_EQ(f.nextFree, 0);

  // A new pool replaces the old one and sets nextFree back to 0.
  ASSERT_TRUE(f.Allocate(2));
  EXPECT_EQ(f.nodeCount, 2);
  EXPECT_EQ(f.nextFree, 0);
  EXPECT_FALSE(f.Allocate(0x80000000u));  // no 32-bit count holds it
  EXPECT_EQ(f.nodeCount, 2);
}

// A node at (x, y) whose pointers are null and whose two float fields are zero.
Node At(int x, int y) { return Node{nullptr, x, y, 0.0f, 0.0f, nullptr}; }

TEST(NodeHashTable, BitsAndBuckets) {
  NodeHashTable t;
  EXPECT_EQ(t.bits, 0);
  // With 0 bits there is a single bucket, so every cell maps to bucket 0.
  EXPECT_EQ(t.BucketOf(12345, -7), 0u);
  // Resize limits the bits to 24 and clears the lowest bit, returning the result: 25 gives 24, 7
  // gives 6, 1 gives 0 and the largest uint32 gives 24.
  EXPECT_EQ(t.Resize(25), 24u);
  EXPECT_EQ(t.Resize(7), 6u);
  EXPECT_EQ(t.Resize(1), 0u);
  EXPECT_EQ(t.Resize(uint32_t(-1)), 24u);
  EXPECT_EQ(t.bits, 24);
  EXPECT_EQ(t.Resize(8), 8u);
  // Three different cells share bucket 49 of the 256; the tests below use this to build a single
  // chain.
  EXPECT_EQ(t.BucketOf(17, 3), 49u);
  EXPECT_EQ(t.BucketOf(1, 3), 49u);
  EXPECT_EQ(t.BucketOf(33, 19), 49u);
  // Negative coordinates still land inside the table, here in its last bucket.
  EXPECT_EQ(t.BucketOf(-1, -1), 255u);
}

TEST(NodeHashTable, InsertCountAndRelease) {
  NodeHashTable t;
  t.Resize(8);
  std::vector<Node> n = {At(1, 3), At(17, 3), At(1, 3), At(2, 0), At(5, 9)};
  EXPECT_FALSE(t.Insert(nullptr));
  EXPECT_TRUE(t.Insert(&n[0]));
  // Duplicates are detected by node identity, not by cell: the same node is refused a second time.
  EXPECT_FALSE(t.Insert(&n[0]));
  EXPECT_EQ(t.Count(), 1);
  EXPECT_TRUE(t.Insert(&n[2]));  // another node of the same cell is not refused
  EXPECT_EQ(t.Count(), 2);
  for (int i : {1, 3, 4}) EXPECT_TRUE(t.Insert(&n[i]));
  EXPECT_EQ(t.Count(), 5);

  NodeFactory f;
  f.Allocate(5);
  for (int i = 0; i < 3; ++i) f.Take();
  // One GiveBack for each of the five nodes in the table; starting from nextFree 3, the counter
  // stops at 0.
  t.ClearAndRelease(f);
  EXPECT_EQ(f.nextFree, 0);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_TRUE(t.Insert(&n[0]));  // chains are rebuilt from empty heads
  EXPECT_EQ(t.Count(), 1);
}

TEST(NodeHashTable, CursorFindsAndUnlinks) {
  NodeHashTable t;
  t.Resize(8);
  // Three nodes in bucket 49 (chain 33/19, 17/3, 1/3 from the head) and one in bucket 50.
  std::vector<Node> n = {At(1, 3), At(17, 3), At(33, 19), At(2, 3)};
  for (Node& node : n) t.Insert(&node);
  NodeHashTable::Cursor c(&t);
  // A miss leaves the cursor with no current node, so Remove has nothing to unlink.
  EXPECT_EQ(c.Find(4, 4), nullptr);
  EXPECT_EQ(c.Remove(), nullptr);
  EXPECT_EQ(c.Find(17, 3), &n[1]);
  // Find records the bucket and the link leading to the node, and Remove unlinks through that
  // link.
  EXPECT_EQ(c.bucket, 49);
  EXPECT_EQ(c.Remove(), &n[1]);
  EXPECT_EQ(c.current, &n[1]);  // the cursor still names the removed node
  EXPECT_EQ(c.Find(17, 3), nullptr);
  EXPECT_EQ(c.Find(1, 3), &n[0]);
  EXPECT_EQ(t.Count(), 3);

  // Re-inserting n[1] makes it the new head of bucket 49, giving the chain 17/3, 33/19, 1/3; First
  // starts from the lowest bucket that is not empty.
  EXPECT_TRUE(t.Insert(&n[1]));
  EXPECT_EQ(c.First(), &n[1]);
  EXPECT_EQ(c.Next(), &n[2]);
  // The link still points at n[1].next, which after the unlink holds n[0].
  EXPECT_EQ(c.RemoveAndAdvance(), &n[2]);
  EXPECT_EQ(c.current, &n[0]);
  EXPECT_EQ(*c.link, &n[0]);
  // Removing the last node of bucket 49 moves the cursor to the head of bucket 50, with link
  // pointing at that bucket's head slot.
  EXPECT_EQ(c.RemoveAndAdvance(), &n[0]);
  EXPECT_EQ(c.current, &n[3]);  // on into the next bucket
  EXPECT_EQ(c.link, &t.buckets[50]);
  // Only n[1] is left in bucket 49, and the unlink of n[0] cleared its next.
  EXPECT_EQ(t.buckets[49], &n[1]);
  EXPECT_EQ(n[1].next, nullptr);
  EXPECT_EQ(c.RemoveAndAdvance(), &n[3]);
  EXPECT_EQ(c.current, nullptr);
  EXPECT_EQ(c.RemoveAndAdvance(), nullptr);
  EXPECT_EQ(t.Count(), 1);

  // A cursor without a table finds nothing.
  NodeHashTable::Cursor none(nullptr);
  EXPECT_EQ(none.Find(1, 3), nullptr);
  EXPECT_EQ(none.First(), nullptr);
}

TEST(NodeHashTable, CopiesShareTheChains) {
  NodeHashTable t;
  t.Resize(4);
  std::vector<Node> n = {At(1, 1), At(5, 1), At(2, 2)};
  t.Insert(&n[0]);
  // Only the head pointers are copied; the nodes and their next links are shared with t.
  NodeHashTable copy(t);
  EXPECT_EQ(copy.bits, 4);
  NodeHashTable::Cursor c(&copy);
  EXPECT_EQ(c.Find(1, 1), &n[0]);
  EXPECT_TRUE(copy.Insert(&n[1]));  // same bucket as (1, 1): a new head in the copy only
  EXPECT_EQ(copy.Count(), 2);
  // n[1].next now points at n[0], but t's head for that bucket is still n[0], so t still counts
  // one node.
  EXPECT_EQ(t.Count(), 1);
  EXPECT_EQ(t.buckets[t.BucketOf(1, 1)], &n[0]);

  NodeHashTable other;
  other.Insert(&n[2]);
  // Assignment replaces other's buckets with a copy of t's, so n[2] is no longer reachable through
  // other.
  other = t;
  const NodeHashTable& same = other;
  other = same;  // assigning to itself keeps the buckets
  EXPECT_EQ(other.bits, 4);
  EXPECT_EQ(other.Count(), 1);
  EXPECT_EQ(NodeHashTable::Cursor(&other).Find(1, 1), &n[0]);
}

// A table whose buckets were freed holds nothing until Resize or CopyFrom gives it buckets again;
// FreeBuckets and CopyFrom together make an assignment.
TEST(NodeHashTable, WithoutBucketsHoldsNothing) {
  Node a = At(1, 1);
  NodeHashTable t;
  t.Resize(4);
  ASSERT_TRUE(t.Insert(&a));
  t.FreeBuckets();
  EXPECT_EQ(t.buckets, nullptr);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_FALSE(t.Insert(&a));
  NodeHashTable::Cursor c(&t);
  EXPECT_EQ(c.Find(1, 1), nullptr);
  // With no buckets, every cursor operation returns null.
  EXPECT_EQ(c.Remove(), nullptr);
  EXPECT_EQ(c.First(), nullptr);
  NodeFactory f;
  f.Allocate(2);
  f.Take();
  t.ClearAndRelease(f);
  EXPECT_EQ(f.nextFree, 1);  // nothing in the table to give back
  // Clear on a table without buckets is accepted.
  t.Clear();
  NodeHashTable copy(t);
  EXPECT_EQ(copy.buckets, nullptr);
  EXPECT_EQ(copy.Count(), 0);

  NodeHashTable other;
  other.Resize(4);
  other.Insert(&a);
  // After FreeBuckets, CopyFrom gives t a copy of other's bucket array, with its bits and chains.
  t.CopyFrom(other);
  EXPECT_EQ(t.bits, 4);
  EXPECT_EQ(t.Count(), 1);
  EXPECT_EQ(NodeHashTable::Cursor(&t).Find(1, 1), &a);
  other = copy;  // from a table without buckets
  EXPECT_EQ(other.buckets, nullptr);
  EXPECT_EQ(other.Count(), 0);
  t.FreeBuckets();
  // New buckets after freeing: 6 bits, that is 64 buckets.
  EXPECT_EQ(t.Resize(6), 6u);
  EXPECT_TRUE(t.Insert(&a));
  EXPECT_EQ(t.Count(), 1);
}

}  // namespace
