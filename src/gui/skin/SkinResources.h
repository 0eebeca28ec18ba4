#pragma once
// Qt access to the installed resource module (app/ResourceModule.h): bitmaps as pixmaps,
// templates and menus as JSON. Every function returns a null/empty value when no module is
// installed or the entry is missing, so callers can fall back to a plain look.
// Contract: user-interface thread (pixmaps).
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QString>

namespace pd {

QPixmap SkinBitmap(const QString& name);  // "IDB_S_PLAY_N"
QPixmap SkinBitmap(int id);               // 2151
// The panel bitmap of one panel style (its own image, else the plain one of that name).
QPixmap SkinPanelBitmap(const QString& name, int panelStyle);
QPixmap SkinIcon(int id);
QJsonObject SkinTemplateJson(int id);
QJsonObject SkinMenuJson(int id);
// The text of a string id of the installed string table, as QString.
QString SkinString(int id);

}  // namespace pd
