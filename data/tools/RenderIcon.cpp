// pd-render-icon SVG THEME-DIR CONTEXT NAME SIZE...
// Draws an SVG icon at each size into THEME-DIR/<size>x<size>/<CONTEXT>/<NAME>.png (the
// hicolor theme layout), for desktops that look for bitmaps beside the scalable icon.
// Runs at build time on the offscreen platform. Exit status 1 when the SVG cannot be read
// or a PNG cannot be written.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s SVG THEME-DIR CONTEXT NAME SIZE...\n", argv[0]);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const QString theme = QString::fromLocal8Bit(argv[2]);
    const QString context = QString::fromLocal8Bit(argv[3]);
    const QString name = QString::fromLocal8Bit(argv[4]);
    for (int i = 5; i < argc; ++i) {
        int size = QString::fromLocal8Bit(argv[i]).toInt();
        if (size <= 0) return 2;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        QString dir = QStringLiteral("%1/%2x%2/%3").arg(theme).arg(size).arg(context);
        if (!QDir().mkpath(dir) || !image.save(dir + "/" + name + ".png", "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
