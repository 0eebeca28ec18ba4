#pragma once
// Shared set-up of the panel's widget tests: one QApplication on the offscreen platform and
// the resource module the build put beside the program.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ResourceModule.h"

namespace pd::test {

inline QApplication& EnsureApp() {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "test_panel_ui";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing QApplication down among the exit handlers races Qt's own
    // static clean-up.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Opens the built module of one language and installs it for the life of the object.
class ScopedModule {
public:
    explicit ScopedModule(const std::string& language = "en") {
        EnsureApp();
        module_ = ResourceModule::open(
            std::string(PD_BUILD_DIR) + "/" + ResourceModuleFileName(language), &error_);
        installResourceModule(module_.get());
    }
    ~ScopedModule() { installResourceModule(nullptr); }
    bool ok() const { return module_ != nullptr; }
    const std::string& error() const { return error_; }
    const ResourceModule& module() const { return *module_; }

private:
    std::unique_ptr<ResourceModule> module_;
    std::string error_;
};

inline bool SameImage(const QPixmap& a, const QPixmap& b) {
    return !a.isNull() && !b.isNull() &&
           a.toImage().convertToFormat(QImage::Format_ARGB32) ==
               b.toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace pd::test
