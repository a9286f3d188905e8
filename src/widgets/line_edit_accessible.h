#pragma once

// Lets a screen reader read a one-line edit box to its last character: the box's text comes as
// one run of plain text (a reader ends the line where a run of text attributes ends), with the
// caret, the selection and editing as the box has them. A box that hides its text gives only
// what it shows. Installed once, before the first line edit is asked for its accessible node.
void InstallLineEditAccessibility();
