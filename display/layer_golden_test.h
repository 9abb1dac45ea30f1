// Golden frames of the display and layer tests: what the headless window
// shows against PNG files under tests/<folder> (LV_UPDATE_GOLDEN=1 writes
// them instead; a mismatch leaves expected, actual and difference images in
// the working directory).
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/null/null_backend.h"

namespace disp {

// The golden images live beside the sources: found from this file's path.
inline std::string goldenPath(const std::string& folder, const std::string& name) {
    // Cuts this header's own path at the last "/display/", so /src/display/layer_golden_test.h
    // gives /src/tests/layers/name.png. The compiler must therefore have been given a path with
    // that folder and forward slashes.
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/display/")) + "/tests/" + folder + "/" + name + ".png";
}

inline bool writeGoldenPng(const std::string& path, const std::vector<uint32_t>& pixels, int w, int h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> opaque(pixels);
    // Window pixels are compared without their top byte; here it becomes full alpha, or the PNG
    // could show up transparent.
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    return png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

inline bool readGoldenPng(const std::string& path, std::vector<uint32_t>& pixels, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set only after the begin call, which fills in the file's own format; libpng then converts
    // whatever the file holds to the 32-bit layout used here.
    image.format = PNG_FORMAT_BGRA;
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    pixels.assign(static_cast<size_t>(w) * h, 0);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    // Drops the alpha that writing added, so that the result compares equal to the masked window
    // pixels.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return true;
}

inline void expectWindowGolden(const platform::NullWindowState& w, const std::string& name,
                               const std::string& folder = "layers") {
    std::vector<uint32_t> actual(w.pixels);
    for (uint32_t& p : actual) p &= 0xFFFFFF;
    // The variable only has to exist: even a value of 0 rewrites the golden image, and nothing is
    // compared.
    if (std::getenv("LV_UPDATE_GOLDEN")) {
        ASSERT_TRUE(writeGoldenPng(goldenPath(folder, name), actual, w.width, w.height));
        return;
    }
    std::vector<uint32_t> expected;
    int ew = 0, eh = 0;
    ASSERT_TRUE(readGoldenPng(goldenPath(folder, name), expected, ew, eh)) << goldenPath(folder, name);
    // A fatal assertion leaves only this function, and the calling test goes on. Past both checks
    // the images have the same size, which lets the difference loop use one index for both.
    ASSERT_EQ(ew, w.width);
    ASSERT_EQ(eh, w.height);
    if (expected == actual) return;
    std::vector<uint32_t> diff(actual.size());
    // Black where the pixels agree, white where any channel differs.
    for (size_t i = 0; i < diff.size(); ++i) diff[i] = expected[i] == actual[i] ? 0 : 0xFFFFFF;
    writeGoldenPng(name + "-actual.png", actual, w.width, w.height);
    writeGoldenPng(name + "-expected.png", expected, w.width, w.height);
    writeGoldenPng(name + "-diff.png", diff, w.width, w.height);
    ADD_FAILURE() << name << ": the window differs from the golden image (see " << name << "-diff.png)";
}

}  // namespace disp
