// pdres-render <output folder>: draws every skin bitmap of the resource module as PNG into
// <output folder>/bitmaps/ and /icons/. Run by the build on the offscreen platform.
#include <QGuiApplication>
#include <cstdio>

#include "ArtKit.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pdres-render <output folder>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    pd::art::Output out(QString::fromLocal8Bit(argv[1]));
    pd::art::RenderButtons(out);
    pd::art::RenderPanels(out);
    pd::art::RenderWindows(out);
    std::printf("pdres-render: %d images\n", out.count());
    return out.failed() ? 1 : 0;
}
