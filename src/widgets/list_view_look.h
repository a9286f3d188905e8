#pragma once

class QTableView;

// What every watch list shares beyond its columns: black text on white, a selected row drawn
// only while the list has the focus, and Tab leaving the list (the arrow keys move within it).
// Works on any table view, whatever model it shows.
void ConfigureListView(QTableView* view);
