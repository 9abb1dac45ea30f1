// SaveSnapshot: a window, a display or the screen to a picture file.
#include "base/error_codes.h"
#include "display/display_handlers.h"
#include "display/snapshot.h"
#include "framework/args.h"
#include "graphics/picture_save.h"

namespace disp {

// SaveSnapshot(file [, type = SNAPWINDOW [, format = IMGFMT_BMP [, options | quality]]]):
// formats and options as SaveBrush's.
int cmdSaveSnapshot(VmState* L) {
    fw::checkArgCount(L, 1, 4);
    std::string file = fw::checkString(L, 1);
    int32_t type = fw::optInteger(L, 2, SNAPWINDOW);
    int32_t format = fw::optInteger(L, 3, gfx::IMGFMT_BMP);
    gfx::SaveImage image;
    // Only a table can set colors and dither; any other fourth argument is read as the quality
    // alone, 90 when it is absent.
    if (fw::hasArg(L, 4) && vm::vmType(L, 4) == vm::VT_TABLE) {
        fw::getIntField(L, 4, "quality", image.quality);
        fw::getIntField(L, 4, "colors", image.colors);
        fw::getBoolField(L, 4, "dither", image.dither);
    } else {
        image.quality = fw::optInteger(L, 4, 90);
    }
    if (format < gfx::IMGFMT_BMP || format > gfx::IMGFMT_ILBM || image.quality < 0 || image.quality > 100 ||
        image.colors < 2 || image.colors > 256)
        return ERR_WRONGUSAGE;
    Display* d = currentDisplay();
    // A desktop snapshot works without a current display, so it alone passes here with a null `d`.
    if (type != SNAPDESKTOP && !d) fw::raiseErrorNumber(L, ERR_FINDDISPLAY, 1);
    std::unique_ptr<gfx::Bitmap> shot;
    if (int32_t err = takeSnapshot(d, type, shot)) return err;
    // `image` only borrows the bitmap; `shot` owns it and has to live until savePictureFile
    // returns.
    image.bitmap = shot.get();
    int32_t err = gfx::savePictureFile(file, format, image);
    // A write error is raised with the file name in it; other codes go back as the return value.
    if (err == ERR_WRITEFILE) fw::raiseErrorText(L, err, file);
    return err;
}

}  // namespace disp
