#pragma once

class QAbstractItemView;

namespace kuvra {

// Space on a list whose rows open: typed within a type-ahead search (less than the keyboard
// input interval after a printable key typed to the list) it goes on with the search, as a letter
// does, so "Ice t" finds "Ice tea"; typed on its own it opens the current row, as Return does
// (the view's activated signal, wherever its owner listens).
void openRowsWithSpace(QAbstractItemView *view);

} // namespace kuvra
