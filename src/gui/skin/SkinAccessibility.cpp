/*
 * Supplies what assistive tools and keyboard users get from the skinned widgets: string-table
 * names, label buddies among a dialog's direct children, a row-by-row Tab order and the focus
 * mark. InstallSkinAccessibility registers SkinFactory once; Qt then asks it whenever it describes
 * a widget and gets BitmapSliderAccessible for the volume slider.
 */
#include "gui/skin/SkinAccessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "gui/skin/BitmapSlider.h"
#include "gui/skin/SkinResources.h"

namespace pd {
namespace {

// The volume slider as a slider: its value is its position, settable from assistive tools
// the way the keys set it (the window hears scrolled()).
class BitmapSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit BitmapSliderAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        // Only the value interface is answered here; every other kind falls back to the plain
        // widget interface, so name, role and state still come from QAccessibleWidget.
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::number(slider()->GetPos());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return slider()->GetPos(); }
    void setCurrentValue(const QVariant& value) override { slider()->StepTo(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    BitmapSlider* slider() const { return static_cast<BitmapSlider*>(widget()); }
};

QAccessibleInterface* SkinFactory(const QString& className, QObject* object) {
    // Qt passes the class name from the object's meta-object, which for this class includes the
    // namespace; nullptr lets Qt go on to its own interfaces.
    if (className == QLatin1String("pd::BitmapSlider") && object && object->isWidgetType())
        return new BitmapSliderAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

bool IsInput(QWidget* w) {
    const char* kinds[] = {"QLineEdit", "QComboBox", "QTreeWidget", "QListWidget", "QSlider"};
    for (const char* kind : kinds)
        if (w->inherits(kind)) return true;
    return false;
}

}  // namespace

void SetAccessibleText(QWidget* widget, int nameId, int descriptionId) {
    if (!widget) return;
    widget->setAccessibleName(SkinString(nameId));
    if (descriptionId) widget->setAccessibleDescription(SkinString(descriptionId));
}

int StandardKeyNameId(int controlId) {
    // Ids 1 to 7 map onto consecutive strings: control 3 gives 10706 + 3 - 1 = 10708.
    if (controlId >= 1 && controlId <= 7) return 10706 + controlId - 1;
    if (controlId == 319) return 10713;
    return 0;
}

void LinkLabelsToInputs(QWidget* dialog) {
    QLabel* pending = nullptr;
    for (QObject* child : dialog->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // An empty label clears the pending one, and each new label replaces it; widgets that
            // are not inputs leave it waiting, so a label pairs with the next input after it among
            // the direct children.
            pending = label->text().isEmpty() ? nullptr : label;
        } else if (pending && IsInput(w)) {
            pending->setBuddy(w);
            if (w->accessibleName().isEmpty())
                w->setAccessibleName(pending->text().remove(QLatin1Char('&')).remove(QLatin1Char(':')));
            pending = nullptr;
        }
    }
}

void DrawFocusMark(QPainter& painter, const QRect& rect) {
    QRect r = rect.adjusted(1, 1, -2, -2);
    if (r.width() < 3 || r.height() < 3) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // White solid line first, then the dark dotted line over it, so the white shows through the
    // gaps between the dots.
    painter.setPen(QPen(QColor(255, 255, 255), 1, Qt::SolidLine));
    painter.drawRect(r);
    painter.setPen(QPen(QColor(20, 30, 90), 1, Qt::DotLine));
    painter.drawRect(r);
    painter.restore();
}

void InstallSkinAccessibility() {
    // A function-local static is initialised once, so the factory is installed only on the first
    // call however often the widgets call this.
    static const bool installed = [] {
        QAccessible::installFactory(SkinFactory);
        return true;
    }();
    (void)installed;
}

void ApplyReadingTabOrder(QWidget* window) {
    QList<QWidget*> controls;
    for (QObject* child : window->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus))
            controls.append(w);
    }
    std::stable_sort(controls.begin(), controls.end(), [](QWidget* a, QWidget* b) {
        return a->y() < b->y();
    });
    QList<QList<QWidget*>> rows;
    int rowTop = 0;
    for (QWidget* w : controls) {
        // A row is measured from its first control's top: tops 10, 25 and 31 give rows {10, 25}
        // and {31}, since 31 is not below 10 + 20.
        if (rows.isEmpty() || w->y() >= rowTop + 20) {
            rows.append(QList<QWidget*>());
            rowTop = w->y();
        }
        rows.last().append(w);
    }
    QWidget* previous = nullptr;
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        for (QWidget* w : row) {
            if (previous) QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
}

}  // namespace pd
