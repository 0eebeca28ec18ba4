/*
 * Turns dialog and menu JSON from the skin resources into value structs and then into live Qt
 * widgets. LoadDialogTemplate parses a template, BuildControls makes one widget per control spec
 * (a caller factory first, CreateStandardControl otherwise) and applies the spec's geometry and
 * state, and BuildPopupMenu builds one popup of a menu as a QMenu of actions carrying command ids.
 * Widgets and menus are created with parent as their owner.
 */
#include "gui/skin/DialogTemplate.h"

#include "gui/skin/SkinAccessibility.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>

#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinResources.h"

namespace pd {

const ControlSpec* DialogTemplate::find(int controlId) const {
    // Linear search; with duplicate ids the first spec wins.
    for (const ControlSpec& c : controls)
        if (c.id == controlId) return &c;
    return nullptr;
}

DialogTemplate ParseDialogTemplate(const QJsonObject& json) {
    DialogTemplate t;
    t.id = json.value("id").toInt();
    // Missing width or height reads as -1, an invalid size, so isValid() rejects the template; a
    // missing id reads as 0 and is rejected too.
    t.size = QSize(json.value("width").toInt(-1), json.value("height").toInt(-1));
    t.title = json.value("title").toString();
    for (const QJsonValue& v : json.value("controls").toArray()) {
        // A non-object entry becomes an empty object and so a control with id 0, no kind and zero
        // geometry.
        QJsonObject c = v.toObject();
        ControlSpec desc;
        desc.id = c.value("id").toInt();
        desc.kind = c.value("kind").toString();
        desc.geometry = QRect(c.value("x").toInt(), c.value("y").toInt(), c.value("width").toInt(),
                              c.value("height").toInt());
        desc.text = c.value("text").toString();
        desc.visible = c.value("visible").toBool(true);
        desc.enabled = c.value("enabled").toBool(true);
        desc.checked = c.value("checked").toBool(false);
        t.controls.push_back(desc);
    }
    return t;
}

DialogTemplate LoadDialogTemplate(int id) {
    return ParseDialogTemplate(SkinTemplateJson(id));
}

QWidget* CreateStandardControl(const ControlSpec& desc, QWidget* parent) {
    QWidget* w = nullptr;
    const QString& k = desc.kind;
    if (k == "skinbutton") {
        auto* b = new SkinButton(parent, desc.id);
        b->setText(desc.text);
        w = b;
    } else if (k == "button") {
        w = new QPushButton(desc.text, parent);
    } else if (k == "static" || k == "icon") {
        auto* label = new QLabel(desc.text, parent);
        if (k == "icon") label->setAlignment(Qt::AlignCenter);
        w = label;
    } else if (k == "edit") {
        w = new QLineEdit(desc.text, parent);
    } else if (k == "progress") {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        w = bar;
    } else if (k == "radio") {
        auto* radio = new QRadioButton(desc.text, parent);
        radio->setChecked(desc.checked);
        w = radio;
    } else if (k == "groupbox") {
        w = new QGroupBox(desc.text, parent);
    } else if (k == "combo") {
        w = new QComboBox(parent);
    } else if (k == "tree") {
        auto* tree = new QTreeWidget(parent);
        tree->setHeaderHidden(true);
        w = tree;
    } else if (k == "list") {
        w = new QListWidget(parent);
    } else if (k == "slider") {
        w = new QSlider(Qt::Horizontal, parent);
    } else {
        // An unknown or empty kind still yields a plain widget, so BuildControls always has
        // something to place.
        w = new QWidget(parent);
    }
    return w;
}

QHash<int, QWidget*> BuildControls(const DialogTemplate& tmpl, QWidget* parent,
                                   const ControlFactory& factory) {
    QHash<int, QWidget*> built;
    for (const ControlSpec& desc : tmpl.controls) {
        QWidget* w = factory ? factory(desc, parent) : nullptr;
        if (!w) w = CreateStandardControl(desc, parent);
        // The name, geometry and state overwrite whatever a factory set; a later control with the
        // same id replaces the earlier one in the returned hash.
        w->setObjectName(QString("control%1").arg(desc.id));
        w->setGeometry(desc.geometry);
        w->setEnabled(desc.enabled);
        w->setVisible(desc.visible);
        if (desc.id != -1) built.insert(desc.id, w);
    }
    // Runs once after the loop, when every control is already a child of parent.
    LinkLabelsToInputs(parent);
    return built;
}

QMenu* BuildPopupMenu(const QJsonObject& menuJson, int index, QWidget* parent) {
    QJsonArray popups = menuJson.value("popups").toArray();
    // A menu without popups reads as an empty array, so it gives nullptr like an out-of-range
    // index.
    if (index < 0 || index >= popups.size()) return nullptr;
    QJsonObject popup = popups.at(index).toObject();
    auto* menu = new QMenu(popup.value("text").toString(), parent);
    for (const QJsonValue& v : popup.value("items").toArray()) {
        QJsonObject item = v.toObject();
        if (item.value("separator").toBool()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.value("text").toString());
        action->setData(item.value("id").toInt());
        action->setEnabled(item.value("enabled").toBool(true));
        // Only items marked checked become checkable; others are plain actions.
        if (item.value("checked").toBool()) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    return menu;
}

QMenu* LoadPopupMenu(int menuId, int index, QWidget* parent) {
    return BuildPopupMenu(SkinMenuJson(menuId), index, parent);
}

}  // namespace pd
