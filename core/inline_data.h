// Inline data tables generated with the program from its data statements.
#pragma once
#include <cstdint>

#include "core/rt_string.h"

struct DataItem {
  double number;     // the value of a number item
  const char* text;  // zero-terminated text of a text item; null for a number item
};

struct DataTable {
  const DataItem* items;
  int32_t count;
  int32_t position;  // index of the next item to read
};

// Restarts the table from its first item and makes it the current one (null: none).
void SelectDataTable(DataTable* table);

// The next item of the current table. Past the end, or without a table, the output is left
// alone, the error becomes 20 and the program ends.
void ReadDataString(RtString& out);
void ReadDataDouble(double* out);
void ReadDataInt(int* out);
