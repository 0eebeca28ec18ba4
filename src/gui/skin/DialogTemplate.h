#pragma once
// Dialog templates and menus of the resource module, and the widgets built from them.
// Template JSON: {"id","width","height","title","controls":[{"id","kind","x","y","width",
// "height","text","visible","enabled","checked"}]}; menu JSON: {"id","popups":[{"text",
// "items":[{"id","text","enabled","checked"} | {"separator":true}]}]}.
// Contract: user-interface thread.
#include <QHash>
#include <QRect>
#include <QString>
#include <QVector>
#include <functional>

class QJsonObject;
class QMenu;
class QWidget;

namespace pd {

struct ControlSpec {
    int id = 0;
    QString kind;  // button, skinbutton, static, icon, edit, progress, radio, groupbox, combo,
                   // tree, list, slider
    QRect geometry;
    QString text;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
};

struct DialogTemplate {
    int id = 0;
    QSize size;
    QString title;
    QVector<ControlSpec> controls;
    bool isValid() const { return id != 0 && size.isValid(); }
    const ControlSpec* find(int controlId) const;
};

DialogTemplate ParseDialogTemplate(const QJsonObject& json);
// Template id of the installed module; invalid (isValid() false) when missing.
DialogTemplate LoadDialogTemplate(int id);

// Makes a control's widget, or returns nullptr to take the standard one.
using ControlFactory = std::function<QWidget*(const ControlSpec&, QWidget* parent)>;

// The standard widget of a control: skinbutton -> SkinButton (caption as its text, id as its
// control id), button -> QPushButton, static/icon -> QLabel, edit -> QLineEdit, progress ->
// QProgressBar, radio -> QRadioButton, groupbox -> QGroupBox, combo -> QComboBox, tree ->
// QTreeWidget, list -> QListWidget, slider -> QSlider. Geometry, visibility, enabled and
// checked state are applied; objectName is "control<id>".
QWidget* CreateStandardControl(const ControlSpec& desc, QWidget* parent);

// Builds every control of the template into parent (factory first, then the standard
// widget). Returns the widgets by control id (labels with id -1 are built but not listed).
QHash<int, QWidget*> BuildControls(const DialogTemplate& tmpl, QWidget* parent,
                                   const ControlFactory& factory = {});

// Popup `index` of menu `menuId` as a QMenu owned by parent; each action's data() is its
// command id. nullptr when the menu or popup is missing.
QMenu* LoadPopupMenu(int menuId, int index, QWidget* parent);
QMenu* BuildPopupMenu(const QJsonObject& menuJson, int index, QWidget* parent);

}  // namespace pd
