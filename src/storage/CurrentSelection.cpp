/*
 * Holds the installed selection as a plain pointer, nullptr until setCurrentSelection is called;
 * the caller keeps ownership.
 */
#include "storage/CurrentSelection.h"

namespace pd {
namespace {
CurrentSelection* gSelection = nullptr;
}

CurrentSelection* currentSelection() { return gSelection; }
void setCurrentSelection(CurrentSelection* selection) { gSelection = selection; }

}  // namespace pd
