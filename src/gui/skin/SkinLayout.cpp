/*
 * Hands SkinButtons their image sources by name or by number, leaving the decoding to the button,
 * and parses the layout text.
 */
#include "gui/skin/SkinLayout.h"

#include <cstdio>

#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinResources.h"

namespace pd {

bool ApplyCaptionLayout(SkinButton* button) {
    QByteArray caption = button->text().toUtf8();
    char name[64] = {0};
    int x = 0, y = 0;
    // %63s stops at whitespace and fits name with its terminator; "OK 12 40" loads IDB_S_OK_N and
    // the other looks and moves the button to (12, 40).
    if (std::sscanf(caption.constData(), "%63s %d %d", name, &x, &y) != 3) return false;
    QString prefix = QString("IDB_S_%1_").arg(QString::fromUtf8(name));
    button->setImageSource([prefix](SkinButton::Look look) {
        static const char* const kSuffix[] = {"N", "P", "F", "G"};
        return SkinBitmap(prefix + kSuffix[static_cast<int>(look)]);
    });
    button->sizeToImage();
    button->move(x, y);
    return true;
}

void ApplyNumberedImages(SkinButton* button, int x, int y) {
    // Control 2580 uses 2570's images: normal 2573, pressed 2574, focused 2571, disabled 2572.
    int n = button->controlId() == 2580 ? 2570 : button->controlId();
    SetNumberedImages(button, n + 3, n + 4, n + 1, n + 2);
    button->move(x, y);
}

void SetNumberedImages(SkinButton* button, int normal, int pressed, int focused, int disabled) {
    const int ids[] = {normal, pressed, focused, disabled};
    button->setImageSource([ids](SkinButton::Look look) {
        return SkinBitmap(ids[static_cast<int>(look)]);
    });
    button->sizeToImage();
}

void SetDialogKeyImages(SkinButton* button, int base) {
    // With kOkKeyArt 1136: normal 1138, pressed 1139, focused 1136, disabled 1137.
    SetNumberedImages(button, base + 2, base + 3, base, base + 1);
}

bool ParseLayoutText(const char* text, int* style, int* x, int* y) {
    return std::sscanf(text, "%d %d %d", style, x, y) == 3;
}

}  // namespace pd
