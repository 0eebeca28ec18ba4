#pragma once
// What screen readers and keyboard users get from the skinned widgets: accessible names and
// descriptions from the string table, the names of the dialogs' standard keys, the slider's
// accessible role and value, and the focus mark drawn over a skinned control that has the
// keyboard focus.
// Contract: user-interface thread; a resource module must be installed for the names (a
// missing string gives an empty name).
#include <QRect>

class QPainter;
class QWidget;

namespace pd {

// Sets the widget's accessible name (string nameId) and, when descriptionId is not 0, its
// accessible description.
void SetAccessibleText(QWidget* widget, int nameId, int descriptionId = 0);

// The string id of a dialog key's name by its control id: 1 OK, 2 Cancel, 3 Abort, 4 Retry,
// 5 Ignore, 6 Yes, 7 No, 319 Browse; 0 for any other control.
int StandardKeyNameId(int controlId);

// Labels name the input control that follows them in a dialog (the label becomes its buddy,
// which is what screen readers read as the control's name). Applied by BuildControls.
void LinkLabelsToInputs(QWidget* dialog);

// Sets the Tab order of window's visible direct children that take the focus by Tab to the
// reading order: rows from top to bottom (a control whose top lies within 20 pixels of a
// row's first top joins that row), left to right within a row. Hidden children keep their
// place after the visible ones.
void ApplyReadingTabOrder(QWidget* window);

// The keyboard focus mark of a skinned control: a dotted two-colour rectangle just inside
// rect, visible on light and dark artwork alike.
void DrawFocusMark(QPainter& painter, const QRect& rect);

// Registers the accessible interfaces of the skinned widgets that Qt cannot describe by
// itself (BitmapSlider as a slider with a value). Idempotent; the widgets call it.
void InstallSkinAccessibility();

}  // namespace pd
