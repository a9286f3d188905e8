#pragma once

class QTableView;

// Lets a screen reader walk a table view as the view lays it out, with every part named: the
// corner and the row names (hidden headers included) as well as the captions and the cells.
// Cells keep their identity while the list refreshes, and follow their rows as rows come and
// go. Installed once, before the first table view is asked for its accessible node.
void InstallListAccessibility();

// Has `view` tell a reader its current cell whenever the focus comes to it, not only when the
// current cell changes.
void ReportCurrentCellOnFocus(QTableView* view);
