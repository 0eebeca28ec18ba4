#pragma once
// Skin layout of buttons from the resource module.
// Contract: user-interface thread; a resource module must be installed for images to load.

namespace pd {

class SkinButton;

// Reads the button's caption as "NAME x y", loads the images IDB_S_NAME_N, _P, _F and _G
// (normal, pressed, focused, disabled), sizes the button to its image and moves it to
// (x, y). Returns false, leaving the button as it was, when the caption does not hold a
// name and two numbers.
bool ApplyCaptionLayout(SkinButton* button);

// The images of the button's control id n (2580 is taken as 2570): normal n + 3, pressed
// n + 4, focused n + 1, disabled n + 2; sizes the button to its image and moves it to (x, y).
void ApplyNumberedImages(SkinButton* button, int x, int y);

// Loads four numbered images in the roles given and sizes the button to them.
void SetNumberedImages(SkinButton* button, int normal, int pressed, int focused, int disabled);

// The dialog keys' bitmaps are numbered from a base: focused base, disabled base + 1, normal
// base + 2, pressed base + 3. The bases of the common keys:
constexpr int kOkKeyArt = 1136;
constexpr int kCancelKeyArt = 2017;
constexpr int kBrowseKeyArt = 2183;
void SetDialogKeyImages(SkinButton* button, int base);

// Parses the main window's layout text "style x y" (control 4001). false when malformed.
bool ParseLayoutText(const char* text, int* style, int* x, int* y);

}  // namespace pd
