/*
 * Turns the raw entries of the installed resource module into Qt values: bitmaps, panel bitmaps
 * and icons are decoded as PNG into pixmaps, and dialog templates and menus are parsed into JSON
 * objects. Each of these lookups first checks that a module is installed and otherwise returns a
 * null pixmap or an empty object. String lookups go through loadString instead.
 */
#include "gui/skin/SkinResources.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonDocument>

#include "base/Ports.h"
#include "platform/ResourceModule.h"

namespace pd {
namespace {

// The skin's images are PNG: read by Qt's own PNG reader, without asking the image format
// plug-ins (which a plain QPixmap::loadFromData loads, all of them, at the first image).
QPixmap decode(const std::vector<unsigned char>& bytes) {
    if (bytes.empty()) return QPixmap();
    // fromRawData does not copy, so data, buffer and reader must not outlive bytes; all three end
    // with this call. A failed read yields a null image and so a null pixmap.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QJsonObject json(const std::vector<unsigned char>& bytes) {
    if (bytes.empty()) return {};
    // Invalid JSON, or a document whose top level is an array, gives an empty object.
    QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    return QJsonDocument::fromJson(data).object();
}

const ResourceModule* module() {
    return installedResourceModule();
}

}  // namespace

QPixmap SkinBitmap(const QString& name) {
    return module() ? decode(module()->bitmap(name.toStdString())) : QPixmap();
}

QPixmap SkinBitmap(int id) {
    return module() ? decode(module()->bitmap(id)) : QPixmap();
}

QPixmap SkinPanelBitmap(const QString& name, int panelStyle) {
    return module() ? decode(module()->panelBitmap(name.toStdString(), panelStyle)) : QPixmap();
}

QPixmap SkinIcon(int id) {
    return module() ? decode(module()->icon(id)) : QPixmap();
}

QJsonObject SkinTemplateJson(int id) {
    return module() ? json(module()->dialogTemplate(id)) : QJsonObject();
}

QJsonObject SkinMenuJson(int id) {
    return module() ? json(module()->menu(id)) : QJsonObject();
}

QString SkinString(int id) {
    return QString::fromStdString(loadString(id));
}

}  // namespace pd
