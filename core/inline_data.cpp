/*
 * Reads the generated data tables item by item. SelectDataTable rewinds a table and makes it the
 * one current table, which this file keeps as shared state. Each Read call takes the next item
 * through NextItem and converts text or number to the type asked for.
 */
#include "core/inline_data.h"

#include "core/error_state.h"

namespace {
DataTable* g_current = nullptr;

// The item to read, or null after raising "out of data".
const DataItem* NextItem() {
  DataTable* t = g_current;
  // A position below zero counts as out of data just like one past the end, so items is never
  // indexed outside 0..count-1.
  if (!t || !t->items || t->position < 0 || t->position >= t->count) {
    RaiseError(20);
    EndProgram(EndKind::Fatal);
    return nullptr;
  }
  return &t->items[t->position++];
}
}  // namespace

void SelectDataTable(DataTable* table) {
  if (table) table->position = 0;
  g_current = table;
}

void ReadDataString(RtString& out) {
  const DataItem* item = NextItem();
  if (!item) return;
  if (item->text) out = item->text;
  else out = RtString(item->number);
}

void ReadDataDouble(double* out) {
  const DataItem* item = NextItem();
  if (!item || !out) return;
  *out = item->text ? RtAtof(item->text) : item->number;
}

void ReadDataInt(int* out) {
  const DataItem* item = NextItem();
  if (!item || !out) return;
  *out = item->text ? RtAtoi(item->text) : DoubleToInt(item->number);
}
