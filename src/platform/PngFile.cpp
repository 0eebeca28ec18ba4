/*
 * Writes and reads 8-bit RGBA PNG files through libpng's simplified png_image interface; failures
 * turn into false with a reason text through failWith.
 */
#include "platform/PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace pd {
namespace {

bool failWith(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error) {
    // The size is computed in size_t, so a 2 by 3 picture needs exactly 24 bytes.
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * height * 4)
        return failWith(error, "the picture has no pixels");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return failWith(error, std::strerror(errno));
    const bool written = png_image_write_to_stdio(&image, file, 0, rgba.data(), 0, nullptr) != 0;
    // image.message is copied before closing, as later failures set only errno.
    const std::string reason = written ? std::string() : image.message;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // A libpng failure reports its own message; a failed close or rename reports errno, and
        // the partial file is removed.
        const std::string why = !written ? reason : std::strerror(errno);
        ::unlink(temporary.c_str());
        return failWith(error, why);
    }
    return true;
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba,
             std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return failWith(error, image.message);
    // The format is set after begin_read, which fills in the file's own format; PNG_IMAGE_SIZE
    // then gives width times height times 4 bytes.
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return failWith(error, image.message);
    }
    // width and height are set only on success.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

}  // namespace pd
